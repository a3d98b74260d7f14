/*
** The program's own folder as the object manager's plug-in loading and
** class installation know it: the plug-in folder (the folder named by
** 'STR ' 600 beside the program) and the name of the program's resource
** file.
*/
#ifndef NB_INCLUDE_APP_PATHS_H
#define NB_INCLUDE_APP_PATHS_H

#include <string>

#include "platform/types.h"

bool PluginFolderPath(std::string* path);
/* Tests: the plug-in folder to answer instead (empty: the default). */
void SetPluginFolderPath(const std::string& path);
void ApplicationResourceName(Str255 name);

#endif
