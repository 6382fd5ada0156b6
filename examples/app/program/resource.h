// Identifiers of the demo program's menu, dialog and icon.
#pragma once

#define IDM_MAIN 100
#define IDM_OPEN 101
#define IDM_EXIT 102
#define IDM_ABOUT 103
#define IDD_ABOUT 200
#define IDC_ABOUT_VERSION 201
