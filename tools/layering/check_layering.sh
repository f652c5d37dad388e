#!/bin/sh
# The application's folders in layers, checked over the sources: app/shell is the top and nothing
# below it includes it or links its targets; app/common and app/image are the bottom and include
# nothing of the window modules; no global g_...Proc hook carries a call upward. Prints every offending line and fails when there is one.
#   check_layering.sh <top of the source tree>
top="${1:-.}"
cd "$top" || exit 2
status=0
lower="app/common app/image app/views app/layers app/camera app/adjust app/processing app/focus"

report() {
  if [ -n "$2" ]; then
    echo "$1:"
    echo "$2"
    status=1
  fi
}

# Sources (tests included) of the lower folders include nothing of app/shell.
found=$(grep -rnE '#[[:space:]]*include[[:space:]]+"app/shell/' $lower)
report "includes of app/shell below it" "$found"

# Their build files link no target of the shell and use none of its build functions.
shell_targets='zv_app_startup|zv_exml|zv_exml_load|zv_splash_file|zv_splash_wnd|zv_mxupdate|zv_update_rules|zv_about_text|zv_add_frame_resources|ZV_MAIN_FRAME_SOURCES|ZV_PREFS_SOURCES'
found=$(find $lower -name CMakeLists.txt -o -name '*.cmake' | xargs grep -nwE "$shell_targets")
report "shell targets used below it" "$found"

# The bottom layers include nothing of the window modules.
found=$(grep -rnE '#[[:space:]]*include[[:space:]]+"app/(shell|views|layers|camera|adjust|processing|focus)/' app/common app/image)
report "includes of window modules from app/common or app/image" "$found"

# Calls upward go through the services objects the shell fills, not through global hooks.
found=$(grep -rnwE 'g_[A-Za-z]+Proc' app)
report "global hooks (g_...Proc)" "$found"

if [ $status -eq 0 ]; then
  echo "layering holds: nothing below app/shell reaches it; app/common and app/image stand alone"
fi
exit $status
