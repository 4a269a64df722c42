#include "Program.h"

#include "Unit1.h"
#include "text/SysUtils.h"
#include "widgets/Forms.h"

int RunProgram(int argc, char** argv) {
    platform::SetArguments(argc, argv);
    try {
        Application->Initialize();
        Application->CreateForm(&Form1);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        // Whatever else escaped still gets the standard box, with nothing to say.
        try {
            throw Exception(QString());
        } catch (const Exception& e) {
            Application->ShowException(e);
        }
    }
    Application->Finalize();
    return 0;
}
