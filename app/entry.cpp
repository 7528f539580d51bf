// The program entry: create the dialog as the main form and run the message loop.
#include "app/entry.h"

#include "app/setupform.h"

int SetupMain() {
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const std::exception &error) {
        Application->ShowException(error);
    }
    return 0;
}
