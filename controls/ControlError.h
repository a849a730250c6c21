// Errors of the control library: a value that a control cannot take.
#pragma once

#include "platform/Exception.h"

namespace calvora {

class EControlError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace calvora
