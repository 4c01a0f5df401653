// The one-to-one item map lives beside the many-to-one map (UNTo1ItemMapOptions.cpp).
#include "model/U1To1ItemMapOptions.h"
