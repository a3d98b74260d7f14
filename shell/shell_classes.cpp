/*
** The shell's rows of the built-in class table, installed in the object
** manager while the library loads, before any registry exists. Each row
** keeps the id, code and parent its class has always had (stored data and
** plug-ins rely on them); the object manager registers the rows of every
** layer together in id order.
*/
#include <iterator>

#include "om_classes.h"
#include "shell/shell_classes.h"

namespace {

constexpr BuiltInClassRow kShellClasses[] = {
    {kTApplicationClass, TApplication, 'APPL', kTObjectClass},
    {kTWindowClass, TWindow, 'WIND', kTObjectClass},
    {kTClipboardClass, TClipboard, 'CLIP', kTWindowClass},
    {kTInspectorClass, TInspector, 'INSP', kTWindowClass},
    {kTAboutBoxClass, TAboutBox, 'ABOU', kTWindowClass},
    {kTHintsClass, THints, 'HINT', kTWindowClass},
    {kTThermometerClass, TThermometer, 'Ther', kTWindowClass},
};
static_assert(BuiltInClassRowsAscending(kShellClasses));

const bool gShellClassesInstalled = (InstallBuiltInClassRows(kShellClasses, std::size(kShellClasses)), true);

}  // namespace
