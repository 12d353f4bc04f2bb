// The solo mix matrix's place in the program: the solo busses and the
// aux sends' solo coefficients take their fold of a soloed channel from
// the current matrix.
//
// GUI thread only.
#pragma once

// Connects the console model's solo mix entry (once, at the program's
// start, before a console is built or read).
void InstallSoloMixMatrix();
