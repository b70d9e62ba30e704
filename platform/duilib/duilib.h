// Everything of the UI kit at once.
#pragma once

#include "platform/duilib/base.h"
#include "platform/duilib/builder.h"
#include "platform/duilib/container.h"
#include "platform/duilib/control.h"
#include "platform/duilib/factory.h"
#include "platform/duilib/label.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/markup.h"
#include "platform/duilib/render.h"
#include "platform/duilib/scrollbar.h"
#include "platform/duilib/string.h"
#include "platform/duilib/window.h"
