/*
 * Defines the one shared Happenings that the rules append to and the shells empty.
 */
#include "rules/happenings.h"

Happenings happenings;
