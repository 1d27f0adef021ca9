#include "driver/options.h"

ItemKind g_itemKind = Appointment;
uint8_t g_confirm = 0;
uint8_t g_reminder = 0;
