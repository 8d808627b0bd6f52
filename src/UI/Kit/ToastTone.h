#pragma once

// The tones of toasts are plain values that the window's model and its edits name too.
#include "app/ToastTone.h"
