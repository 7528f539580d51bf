// The program entry: create the dialog as the main form and run the message loop.
#include "app/entry.h"

#include "app/setupform.h"

#include <csignal>

int SetupMain() {
    // Over a file size limit a write then fails with EFBIG, for the save to report, instead of
    // ending the process; libraries that set up shared memory at start-up fail the same way.
    // Children inherit it.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const std::exception &error) {
        Application->ShowException(error);
    }
    return 0;
}
