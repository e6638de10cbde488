#include "terminal/gui/Manuals.h"

void tessel_OpenPDFfiles() {}
