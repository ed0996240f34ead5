#include "qzvis.h"
