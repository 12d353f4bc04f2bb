// Dates in the platform's form and the BCD dates that engine boards and IO
// devices report. Below the model so that the engine link and the device
// lists read a board's date without reaching into the console model.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// A date and time as days since 30 December 1899, the time of day in the
// fraction; 0 stands for no date.
using TDateTime = double;

// Splits a date into its parts; the time of a negative date counts forward
// from midnight as well.
void DecodeDateTime(TDateTime dt, int& y, unsigned& mo, unsigned& d, int& h, int& mi);

// A BCD date, bytes day, month, year low, year high; 0 (no date) for a day
// that does not exist.
TDateTime BCDDateToDateTime(const std::array<uint8_t, 4>& Bytes);
// The same date as "dd/mm/yyyy", empty for no date.
std::string BCDDateToStr(const std::array<uint8_t, 4>& Bytes);
