// The Qt widgets behind the form framework's controls, for tests and assistive technology.
#pragma once

#include "platform/vcl/forms.h"

class QWidget;

namespace vcl {

QWidget *Widget(const TControl *control);
QWidget *Widget(const TForm *form);

} // namespace vcl
