// The check of an Intel hex file before any of it goes to a board: the
// boards take a file one line at a time and start the code they were given
// once the end record arrives, so a file cut short, a line damaged on its
// way, or a text that is no hex file at all must be found before the first
// line is sent, not while the board is half loaded.
//
// Plain functions over the file's text; no port, no clock, no globals. Any
// thread.
#pragma once

#include <cstddef>
#include <string>

// What the check found. Lines count from 1, as an editor shows them.
struct tHexFileCheck {
  // The first line that is no good record, 0 when every line is one. A file
  // without an end record names the line after its last.
  int BadLine = 0;
  // What is wrong with that line ("checksum wrong", "no end record", ...).
  std::string Fault;
  // Data bytes in the data records up to the first bad line: 0 means the
  // file holds no code.
  size_t CodeBytes = 0;
  bool Good() const { return BadLine == 0; }
};

// Every line of the text, split as the sender reads it (at "\n", a "\r"
// before it dropped), must be a whole record: the start code ':', hex
// digits only, the length its byte count gives, a record type the boards
// know (0 to 5, with the length that type has) and a checksum that makes
// the bytes sum to 0; the last line is the end record and nothing follows
// it. A line longer than MaxLine characters cannot go in one message and
// is bad too.
tHexFileCheck CheckHexText(const std::string& text, size_t MaxLine);
// CheckHexText of a whole file; a file that cannot be read is bad at line 1
// ("cannot be read").
tHexFileCheck CheckHexFile(const std::string& path, size_t MaxLine);
