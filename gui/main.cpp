// Entry point of the program: the application object lives in gui/app.
#include <wx/app.h>

// Defined next to the application object.
int QuorvMain(int argc, char** argv);

int main(int argc, char** argv)
{
    return QuorvMain(argc, argv);
}
