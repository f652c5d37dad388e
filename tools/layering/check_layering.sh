#!/bin/sh
# The application's folders in layers, checked over the sources: app/shell is the top and nothing
# below it includes it or links its targets; app/common and app/image are the bottom and include
# nothing of the window modules; the includes between app's top folders (tests included) form no
# cycle, so of any two folders one stands above the other; platform/, driver/ and shared/ include
# nothing of app/; no global g_...Proc hook carries a call upward. Prints every offending line and
# fails when there is one.
#   check_layering.sh <top of the source tree>
top="${1:-.}"
cd "$top" || exit 2
status=0
lower="app/common app/image app/views app/layers app/camera app/adjust app/processing app/focus"
app_include='#[[:space:]]*include[[:space:]]+"app/'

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

# The include graph of app's top folders (app/X includes "app/Y/...": an edge X -> Y) has no cycle.
# A depth-first walk reports each edge that closes one, with the cycle and the lines of its edges.
found=$(grep -rnE "$app_include" app | awk '
  {
    match($0, /^[^:]*:[0-9]+:/)
    where = substr($0, 1, RLENGTH - 1)
    split(where, path, "/")
    from = path[2]
    to = $0
    sub(/^[^"]*"app\//, "", to)
    sub(/\/.*/, "", to)
    if (from == to) next
    if (!((from, to) in lines)) {
      targets[from] = targets[from] " " to
      if (!(from in seen)) { seen[from]; order[++folders] = from }
    }
    lines[from, to] = lines[from, to] "\n      " where
  }
  function visit(node,   n, i, next_node, list) {
    state[node] = 1
    stack[++depth] = node
    n = split(targets[node], list, " ")
    for (i = 1; i <= n; i++) {
      next_node = list[i]
      if (state[next_node] == 1) show(next_node)
      else if (state[next_node] == 0) visit(next_node)
    }
    depth--
    state[node] = 2
  }
  function show(start,   first, i, cycle, to) {
    for (first = depth; stack[first] != start; first--) {}
    cycle = ""
    for (i = first; i <= depth; i++) cycle = cycle "app/" stack[i] " -> "
    print "  " cycle "app/" start
    for (i = first; i <= depth; i++) {
      to = i < depth ? stack[i + 1] : start
      print "    app/" stack[i] " -> app/" to ":" lines[stack[i], to]
    }
  }
  END { for (i = 1; i <= folders; i++) if (state[order[i]] == 0) visit(order[i]) }
')
report "include cycles between app's top folders" "$found"

# The platform stand-ins, the driver and the shared declarations sit below the application.
found=$(grep -rnE "$app_include" platform driver shared)
report "includes of app/ from platform/, driver/ or shared/" "$found"

# Calls upward go through the services objects the shell fills, not through global hooks.
found=$(grep -rnwE 'g_[A-Za-z]+Proc' app)
report "global hooks (g_...Proc)" "$found"

if [ $status -eq 0 ]; then
  echo "layering holds: nothing below app/shell reaches it; app/common and app/image stand alone;"
  echo "app's folders include each other without a cycle; platform/, driver/ and shared/ include nothing of app/"
fi
exit $status
