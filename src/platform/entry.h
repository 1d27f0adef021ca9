// The device's types of the process entry: the start-up calls WinMain (driver/driver.h) with
// the wide command line and ends the process with its result as the exit status.
#pragma once

using HINSTANCE = void*;  // an instance handle; unused here

constexpr int SW_SHOWNORMAL = 1;
