// What every implementation of the form framework shares: texts, the error family, the event
// type, and the application object's handling of forms and errors.
#pragma once

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

// Texts are 8-bit byte strings.
using AnsiString = std::string;

// The framework's error family: what escapes a handler is shown in the standard error box.
class Exception : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    AnsiString Message() const { return what(); }
};

class TObject {
  public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject *Sender)>;

class TForm;

// The application object's part that does not depend on the window system; TApplication adds
// Initialize, Run and Terminate.
class TCustomApplication : public TObject {
  public:
    // Assigns the new form to `form` before constructing it: its construction may already
    // reach the form through that reference. The first form created is the main form.
    template <class T> void CreateForm(T *&form) {
        void *memory = ::operator new(sizeof(T));
        form = static_cast<T *>(memory);
        try {
            new (memory) T();
        } catch (...) {
            form = nullptr;
            ::operator delete(memory);
            throw;
        }
        if (!mainForm_)
            mainForm_ = form;
    }
    // The standard error box with the error's text, captioned with the application title.
    void ShowException(const std::exception &error);
    // Shows the exception in flight; used around event handlers so the loop goes on.
    void HandleException();
    // The executable's file name without directory and extension, letters after the first
    // in lower case.
    AnsiString Title() const;
    TForm *MainForm() const { return mainForm_; }
    // A form that is destroyed is no longer the main form.
    void FormDestroyed(const TForm *form) {
        if (mainForm_ == form)
            mainForm_ = nullptr;
    }

  protected:
    TForm *mainForm_ = nullptr;
};

// The running executable's file name, without its folder. Each window system's part gives it.
AnsiString ExecutableName();

// Runs an event handler; an error it raises is shown and the program goes on.
void DispatchEvent(const TNotifyEvent &handler, TObject *sender);

// An error box with the given caption and text, for the program's own messages.
void ShowErrorBox(const AnsiString &caption, const AnsiString &text);
