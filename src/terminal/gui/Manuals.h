#pragma once
// "OPEN MANUALS": the controller's and the program's manuals from the working directory.
void tessel_OpenPDFfiles();
