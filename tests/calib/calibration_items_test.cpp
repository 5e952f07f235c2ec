// Calibration item selection.
#include "records.h"
