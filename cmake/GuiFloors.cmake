# The GUI's floors, lowest first; one entry a floor, its folders separated
# by commas.  A GUI folder may include its own folder and the folders of the
# floors below it, never one beside it or above it.  Each GUI library links
# the libraries of the floor below it (the lowest links the core).
# Read by cmake/QuorvHelpers.cmake (the link order) and
# cmake/CheckLayers.cmake (the include check).
set(QV_GUI_FLOORS
    "state"                  # the operator-side settings
    "widgets"                # the widgets every dialog uses
    "users,driver,input,camera,operation,preview,listing,panels,service"
    "tools,hardware"
    "settings"
    "machine,cam"
    "config"                 # the configuration dialog
    "mainframe"              # the main window
    "app")                   # the application
