// The application object's handling of errors, shared by every window system.
#include "platform/vcl/application.h"

#include "platform/vcl/forms.h"

// Errors thrown by event handlers end as message boxes: DispatchEvent catches them and calls
// HandleException, which rethrows to learn the type and shows the text under a title made from the
// executable's name.
AnsiString TCustomApplication::Title() const {
    AnsiString name = ExecutableName();
    const auto dot = name.rfind('.');
    if (dot != AnsiString::npos && dot > 0)
        name.resize(dot);
    for (size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z')
            name[i] = static_cast<char>(name[i] - 'A' + 'a');
    return name;
}

void TCustomApplication::ShowException(const std::exception &error) {
    ShowErrorBox(Title(), error.what());
}

void TCustomApplication::HandleException() {
    try {
        // Needs an exception in flight: a bare throw with none ends the program through
        // std::terminate.
        throw;
    } catch (const std::exception &e) {
        ShowException(e);
    } catch (...) {
        ShowException(Exception("Unknown error"));
    }
}

void DispatchEvent(const TNotifyEvent &handler, TObject *sender) {
    if (!handler)
        return;
    try {
        handler(sender);
    } catch (...) {
        Application->HandleException();
    }
}
