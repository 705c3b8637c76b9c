/*
 * Defines the one global Settings, which starts from the struct's defaults.
 */
#include "settings/settings.h"

Settings settings;
