// A low layer that reaches up: the layer check must reject this tree.
#pragma once
#include "motion/highlevel.h"
