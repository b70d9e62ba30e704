// Everything of the Windows stand-in at once.
#pragma once

#include "platform/win/clock.h"
#include "platform/win/codepage.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/kernel.h"
#include "platform/win/messages.h"
#include "platform/win/monitors.h"
#include "platform/win/profile.h"
#include "platform/win/shell.h"
#include "platform/win/system.h"
#include "platform/win/types.h"
#include "platform/win/window.h"
