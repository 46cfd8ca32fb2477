#include "hid/backend.h"
