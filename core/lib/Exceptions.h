// The exception classes that the library raises (the platform's own).
#pragma once

#include "platform/sys/Exceptions.h"

using sys::EInOutError;
using sys::EListError;
using sys::Exception;
