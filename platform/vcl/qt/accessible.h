// What assistive technology reads from the framework's controls: the form as a dialog, and
// each list named and described by the panel that labels it.
#pragma once

class QComboBox;
class QWidget;

namespace vcl {

// Gives the form's window the dialog role; its name stays the window title, and its
// description names the lists that are disabled, which the keyboard never reaches.
void RegisterDialogAccessible(QWidget *window);

// A list as a combo box: its name and description come from the label whose buddy it is (its
// own accessible name or description wins where set), its value and its read-only text are the
// selected entry, and its one child is the drop-down list. A new entry picked while the list is
// closed is announced as a focus change.
void RegisterListAccessible(QComboBox *box);

} // namespace vcl
