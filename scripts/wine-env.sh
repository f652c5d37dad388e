# Sourced by run.sh and test.sh: the environment every Wine process of this project runs in.
export PATH=/usr/lib/wine:$PATH
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winedbg.exe,mscoree,mshtml=d"   # no crash-debugger hang, no Mono/Gecko prompts
