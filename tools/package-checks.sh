# shellcheck shell=sh
# Checks of an installed Vantrel, shared by tools/package-test (a staging
# folder) and tools/package-deb-test (the .deb on this machine). Sourced,
# after tools/lib.sh; every check prints what it found and returns non-zero
# on a fault.
#
#   check_installation ROOT APP_ID WORK DEMO_GAME
#
#   ROOT       the installation's root: a staging folder, or empty for /
#   APP_ID     the application id the share/ files are named after
#   WORK       a scratch folder the checks write into
#   DEMO_GAME  the program that makes a demo game folder
#
# runs every check and returns non-zero when one fails. The checks read
# their inputs from install_root, app_id and scratch, which it sets.
check_installation() {
    [ "$#" -eq 4 ] || {
        echo "usage: check_installation ROOT APP_ID WORK DEMO_GAME" >&2
        return 2
    }
    install_root=$1
    app_id=$2
    scratch=$3
    installation_failed=0
    for check in check_files check_nothing_else check_icon_sizes check_desktop_entry \
        check_mime_type check_default_handler "check_window_class $4" check_metainfo \
        check_manual_pages "check_editor_start $4" "check_editor_pages $4"; do
        $check || installation_failed=1
    done
    return "$installation_failed"
}

# Every file an installation of APP_ID holds, below its root's usr/.
expected_files() {
    cat <<EOF
bin/vantrel
bin/vantrel-cli
share/applications/$1.desktop
share/doc/vantrel/changelog.Debian.gz
share/doc/vantrel/copyright
share/icons/hicolor/16x16/apps/$1.png
share/icons/hicolor/32x32/apps/$1.png
share/icons/hicolor/48x48/apps/$1.png
share/icons/hicolor/scalable/apps/$1.svg
share/lintian/overrides/vantrel
share/man/man1/vantrel-cli.1.gz
share/man/man1/vantrel.1.gz
share/metainfo/$1.metainfo.xml
share/mime/packages/$1.xml
share/vantrel/VANTRL-help.htm
EOF
}

check_files() {
    missing=$(expected_files "$app_id" | while read -r file; do
        [ -f "$install_root/usr/$file" ] || echo "$file"
    done)
    if [ -n "$missing" ]; then
        # shellcheck disable=SC2086 # the names on one line
        echo "missing from the installation:" $missing
        return 1
    fi
    echo "ok: all $(expected_files "$app_id" | wc -l) files installed"
}

# The files installed below install_root/usr: those of the staging folder, or those
# the package put on this machine.
installed_files() {
    if [ -n "$install_root" ]; then
        (cd "$install_root/usr" && find . -type f | sed 's|^\./||')
    else
        dpkg-query -L vantrel >"$scratch/listed" || return 1
        while read -r path; do
            if [ -f "$path" ]; then
                echo "${path#/usr/}"
            fi
        done <"$scratch/listed"
    fi
}

# Nothing else is installed: a stray file would go into the package
# unnoticed.
check_nothing_else() {
    expected_files "$app_id" | sort >"$scratch/expected"
    installed_files >"$scratch/installed" || return 1
    extra=$(sort "$scratch/installed" | comm -23 - "$scratch/expected")
    if [ -n "$extra" ]; then
        # shellcheck disable=SC2086 # the names on one line
        echo "installed but not expected:" $extra
        return 1
    fi
    echo "ok: no other file installed"
}

check_icon_sizes() {
    for size in 16 32 48; do
        icon="$install_root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        if ! file "$icon" | grep -q "PNG image data, $size x $size,"; then
            echo "not a $size x $size PNG: $icon"
            return 1
        fi
    done
    echo "ok: icon sizes match their folders"
}

# The type of physics files, as the installed shared-mime-info package names it.
physics_file_type() {
    sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$install_root/usr/share/mime/packages/$app_id.xml"
}

# The entry opens a physics file (Exec passes the file) and a game folder.
check_desktop_entry() {
    entry="$install_root/usr/share/applications/$app_id.desktop"
    desktop-file-validate "$entry" || return 1
    for line in "TryExec=vantrel" "Exec=vantrel %f" "Icon=$app_id" \
        "MimeType=$(physics_file_type);inode/directory;"; do
        if ! grep -qxF "$line" "$entry"; then
            echo "$entry lacks the line $line"
            return 1
        fi
    done
    if ! grep -qE '^StartupWMClass=.+' "$entry"; then
        echo "$entry names no StartupWMClass"
        return 1
    fi
    echo "ok: desktop entry valid"
}

# The type of physics files: a shared-mime-info package that the database
# takes, matching *.qvp in any case and naming the installed icon.
check_mime_type() {
    package="$install_root/usr/share/mime/packages/$app_id.xml"
    xmllint --noout "$package" || return 1
    mkdir -p "$scratch/mime/packages"
    cp "$package" "$scratch/mime/packages/" || return 1
    update-mime-database "$scratch/mime" || return 1
    type=$(physics_file_type)
    if [ -z "$type" ] || [ ! -f "$scratch/mime/$type.xml" ]; then
        echo "the database made from $package holds no type ${type:-(none named)}"
        return 1
    fi
    if ! grep -qxF "50:$type:*.qvp" "$scratch/mime/globs2"; then
        echo "$type does not match *.qvp:"
        cat "$scratch/mime/globs2"
        return 1
    fi
    icon=$(sed -n 's/.*<icon name="\([^"]*\)".*/\1/p' "$package")
    if [ "$icon" != "$app_id" ] || [ ! -f "$install_root/usr/share/icons/hicolor/48x48/apps/$icon.png" ]; then
        echo "$type names the icon '$icon', not the installed $app_id"
        return 1
    fi
    echo "ok: $type names physics files, with the editor's icon"
}

# What a double-click on a physics file opens where the user chose nothing:
# xdg-mime's default for the type is the editor's entry. The user's and the
# machine's own choices are left out (a home and configuration folders of
# the check's own). A staging folder has no cache of which entry opens
# which type, as installing the package makes one: one is made for a copy
# of its entry.
check_default_handler() {
    if ! command -v xdg-mime >/dev/null 2>&1; then
        echo "xdg-mime is missing, so the default for physics files cannot be read"
        return 1
    fi
    data="$install_root/usr/share"
    if [ -n "$install_root" ]; then
        data="$scratch/xdg-data"
        mkdir -p "$data/applications"
        cp "$install_root/usr/share/applications/$app_id.desktop" "$data/applications/" || return 1
        update-desktop-database "$data/applications" || return 1
    fi
    own="$scratch/xdg-home"
    mkdir -p "$own/config" "$own/data"
    type=$(physics_file_type)
    default=$(HOME=$own XDG_CONFIG_HOME=$own/config XDG_CONFIG_DIRS=$own/config \
        XDG_DATA_HOME=$own/data XDG_DATA_DIRS=$data XDG_CURRENT_DESKTOP='' DE='' \
        xdg-mime query default "$type")
    if [ "$default" != "$app_id.desktop" ]; then
        echo "xdg-mime opens $type with '${default:-(nothing)}', not $app_id.desktop"
        return 1
    fi
    echo "ok: xdg-mime opens $type with $default"
}

# start_editor_on_x DEMO_GAME NAME WHY TOOL...: starts the installed editor
# on the xcb platform in a demo game folder, on an X server of its own
# (whichever display number is free), once Xvfb and each TOOL are at hand;
# otherwise says that WHY and fails. Its display is then in x_display, its
# process id in editor, its output in $scratch/NAME-editor.log.
start_editor_on_x() {
    demo_game=$1
    name=$2
    why=$3
    shift 3
    for tool in Xvfb "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "$tool is missing, so $why"
            return 1
        fi
    done
    game="$scratch/$name-game"
    "$demo_game" "$game" >/dev/null || return 1
    start_xvfb "$scratch/$name-display" 1024x768x24 || {
        echo "Xvfb did not start, so $why"
        return 1
    }
    x_display=:$(cat "$scratch/$name-display")
    (cd "$game" && DISPLAY=$x_display QT_QPA_PLATFORM=xcb exec "$install_root/usr/bin/vantrel") \
        >"$scratch/$name-editor.log" 2>&1 &
    editor=$!
}

# Ends the editor and the X server start_editor_on_x started.
stop_editor_on_x() {
    kill "$editor" 2>/dev/null
    wait "$editor" 2>/dev/null
    # shellcheck disable=SC2154 # start_xvfb (tools/lib.sh) sets it
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
}

# The installed editor's window, on an X server of its own, carries the
# class the desktop entry's StartupWMClass names, so that a desktop ties
# the window to the entry.
check_window_class() {
    entry="$install_root/usr/share/applications/$app_id.desktop"
    expected=$(sed -n 's/^StartupWMClass=//p' "$entry")
    start_editor_on_x "$1" class "the window's class cannot be read" xprop || return 1
    class=""
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        sleep 1
        class=$(DISPLAY=$x_display xprop -name Vantrel WM_CLASS 2>/dev/null |
            sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
        [ -n "$class" ] && break
    done
    stop_editor_on_x
    if [ "$class" != "$expected" ]; then
        echo "the editor's window has the class '${class:-(none read)}', the desktop entry names '$expected'"
        return 1
    fi
    echo "ok: the window's class is $class, as StartupWMClass names it"
}

check_metainfo() {
    metainfo="$install_root/usr/share/metainfo/$app_id.metainfo.xml"
    appstreamcli validate --no-net "$metainfo" || return 1
    for text in "<id>$app_id</id>" "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
        "<binary>vantrel</binary>" "<binary>vantrel-cli</binary>" "<project_license>MIT</project_license>"; do
        if ! grep -qF "$text" "$metainfo"; then
            echo "$metainfo lacks $text"
            return 1
        fi
    done
    echo "ok: metainfo valid"
}

# The words of a help text that are options: -x and --word.
options_in() {
    grep -oE -- '(^|[][ (|,])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[^-]*//' | sort -u
}

# The commands of vantrel-cli, as the Commands section of its help on stdin
# lists them.
cli_commands() {
    sed -n '/^Commands:$/,/^$/s/^  vantrel-cli \([a-z][a-z-]*\).*/\1/p'
}

# PAGE renders without a warning and mentions every WORD given on stdin.
check_page_lists() {
    page=$1
    what=$2
    cat >"$scratch/words"
    if [ ! -s "$scratch/words" ]; then
        echo "no $what found in the help that $page is made from"
        return 1
    fi
    rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>"$scratch/man-warnings") || return 1
    if [ -s "$scratch/man-warnings" ]; then
        echo "man warns about $page:"
        cat "$scratch/man-warnings"
        return 1
    fi
    absent=$(while read -r word; do
        printf '%s\n' "$rendered" | grep -qE -- "(^|[^A-Za-z0-9-])$word([^A-Za-z0-9-]|\$)" || echo "$word"
    done <"$scratch/words")
    if [ -n "$absent" ]; then
        # shellcheck disable=SC2086 # the words on one line
        echo "$page does not list the $what:" $absent
        return 1
    fi
    echo "ok: $(basename "$page") renders and lists each $what of the help ($(wc -l <"$scratch/words"))"
}

# HELP_FILE gets what PROGRAM ARGS... prints; a failure is reported.
append_help() {
    help_file=$1
    shift
    if ! "$@" >>"$help_file"; then
        echo "$* failed"
        return 1
    fi
}

# The parts of a help text on stdin, one a line with its blanks collapsed:
# each usage line, each run of text at the margin, and each indented line
# with the lines indented deeper below it; a paragraph's opening "Heading:"
# is left out.
help_parts() {
    awk '
        function collapsed(text) {
            gsub(/[ \t]+/, " ", text)
            sub(/^ /, "", text)
            sub(/ $/, "", text)
            return text
        }
        function flush() {
            if (collapsed(part) != "") {
                print collapsed(part)
            }
            part = ""
        }
        /^[ \t]*$/ { flush(); usage = 0; opening = 1; next }
        /^Usage: / || (usage && /^       [^ ]/) {
            flush()
            line = $0
            sub(/^Usage: /, "", line)
            print collapsed(line)
            usage = 1
            next
        }
        {
            usage = 0
            line = $0
            if (opening && match(line, /^[A-Z][a-z]*( [a-z]+)?:/)) {
                line = substr(line, RLENGTH + 1)
            }
            opening = 0
            if (collapsed(line) == "") {
                next
            }
            match($0, /^ */)
            indent = RLENGTH
            if (part == "" || (indent == 0 && part_indent != 0) || (indent > 0 && indent <= part_indent)) {
                flush()
                part_indent = indent
            }
            part = part " " line
        }
        END { flush() }'
}

# PAGE carries the whole help text on stdin: every part of it stands in the
# rendered page, word for word.
check_page_carries() {
    page=$1
    help_parts | sort -u >"$scratch/paragraphs"
    MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | tr -s ' \n' '  ' >"$scratch/page-text"
    absent=$(awk 'NR == FNR { page = page $0; next } index(page, $0) == 0' "$scratch/page-text" "$scratch/paragraphs")
    if [ -n "$absent" ]; then
        echo "$page lacks these parts of the help:"
        printf '%s\n' "$absent"
        return 1
    fi
    echo "ok: $(basename "$page") carries every part of the help ($(wc -l <"$scratch/paragraphs"))"
}

# PAGE has a section of each name given on stdin, one a line.
check_page_sections() {
    page=$1
    MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null >"$scratch/page-lines"
    absent=$(while read -r section; do
        grep -qx -- "$section" "$scratch/page-lines" || echo "$section"
    done)
    if [ -n "$absent" ]; then
        # shellcheck disable=SC2086 # the names on one line
        echo "$page lacks the sections:" $absent
        return 1
    fi
    echo "ok: $(basename "$page") has its sections"
}

check_manual_pages() {
    man1="$install_root/usr/share/man/man1"
    : >"$scratch/editor-help"
    append_help "$scratch/editor-help" "$install_root/usr/bin/vantrel" --help || return 1
    options_in <"$scratch/editor-help" | check_page_lists "$man1/vantrel.1.gz" option || return 1
    check_page_carries "$man1/vantrel.1.gz" <"$scratch/editor-help" || return 1
    # What a player needs beyond the options: the buttons and keys, the
    # safety copy, where the files are, and the tool beside the editor.
    printf '%s\n' BUTTONS KEYS 'SAFETY COPY' FILES 'SEE ALSO' |
        check_page_sections "$man1/vantrel.1.gz" || return 1
    MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$man1/vantrel.1.gz" 2>/dev/null |
        grep -q 'vantrel-cli(1)' || { echo "vantrel.1 does not name vantrel-cli(1)"; return 1; }
    : >"$scratch/cli-help"
    append_help "$scratch/cli-help" "$install_root/usr/bin/vantrel-cli" --help || return 1
    commands=$(cli_commands <"$scratch/cli-help")
    for command in $commands; do
        append_help "$scratch/cli-help" "$install_root/usr/bin/vantrel-cli" "$command" --help || return 1
    done
    options_in <"$scratch/cli-help" | check_page_lists "$man1/vantrel-cli.1.gz" option || return 1
    check_page_carries "$man1/vantrel-cli.1.gz" <"$scratch/cli-help" || return 1
    echo EXAMPLES | check_page_sections "$man1/vantrel-cli.1.gz" || return 1
    for command in $commands; do
        echo "vantrel-cli $command"
    done | check_page_lists "$man1/vantrel-cli.1.gz" command
}

# The installed editor starts on the offscreen platform in a demo game folder
# that holds no help page, opens the installed help page at start-up and
# keeps running with its window, until it is ended here.
check_editor_start() {
    demo_game=$1
    game="$scratch/game"
    "$demo_game" "$game" || return 1
    if ! command -v strace >/dev/null 2>&1; then
        echo "strace is missing, so the help page lookup cannot be watched"
        return 1
    fi
    # The editor's own process id is the shell's that execs it. The leak
    # checker cannot work under a tracer.
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    (cd "$game" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
        exec strace -f -qq -e trace=open,openat -o "$scratch/opened" \
        sh -c 'echo $$ >"$1" && exec "$2"' sh "$scratch/editor.pid" "$install_root/usr/bin/vantrel") \
        >"$scratch/editor.log" 2>&1 &
    tracer=$!
    for _ in $(seq 300); do
        help_page_opened && break
        kill -0 "$tracer" 2>/dev/null || break
        sleep 0.1
    done
    # Still running a moment after the start-up: the window is up.
    sleep 1
    running=false
    if kill -0 "$tracer" 2>/dev/null; then
        running=true
        kill "$(cat "$scratch/editor.pid")" 2>/dev/null
    fi
    wait "$tracer" 2>/dev/null
    if [ "$running" != true ]; then
        echo "the installed editor did not start, or ended by itself:"
        cat "$scratch/editor.log"
        return 1
    fi
    echo "ok: the installed editor starts and keeps its window open"
    check_help_lookup
}

# The installed editor, on an X display of its own, shows each of its four
# pages: a click into the first page's column of values (as a user's, it
# gives the window the keyboard), then Ctrl+Tab from page to page, each
# picture of the window unlike those before it.
check_editor_pages() {
    start_editor_on_x "$1" pages "the editor's pages cannot be looked at" xdotool xwd || return 1
    pages_shown=0
    DISPLAY=$x_display walk_pages || pages_shown=$?
    stop_editor_on_x
    if [ "$pages_shown" -ne 0 ]; then
        cat "$scratch/pages-editor.log"
        return 1
    fi
    echo "ok: the installed editor shows its four pages"
}

# The checksum of window $1's picture, of its top $2 rows only where $2 is
# given. An xwd dump is a header, a colour map, then the rows top down; its
# numbers are big-endian.
window_picture() {
    xwd -silent -id "$1" >"$scratch/dump" 2>/dev/null || return 1
    field() { od -An -tu1 -j "$1" -N 4 "$scratch/dump" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }
    start=$(($(field 0) + $(field 76) * 12))
    rows=${2:-$(field 84)}
    tail -c +$((start + 1)) "$scratch/dump" | head -c $((rows * $(field 48))) | md5sum | cut -d' ' -f1
}

# The picture once it has stayed the same for a moment (at most 10 s).
settled_picture() {
    last=""
    for _ in $(seq 50); do
        now=$(window_picture "$@")
        [ -n "$last" ] && [ "$now" = "$last" ] && break
        last=$now
        sleep 0.2
    done
    echo "$now"
}

walk_pages() {
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "the installed editor showed no window named Vantrel within 10 s"
        return 1
    fi
    eval "$(xdotool getwindowgeometry --shell "$window")"
    before=$(settled_picture "$window")
    # The values' column lies right of the middle; the click goes down it
    # until one lands in an edit, whose cursor then shows.
    for row in 25 30 35 40 45 50 55 60; do
        xdotool mousemove --window "$window" $((WIDTH * 48 / 100)) $((HEIGHT * row / 100)) click 1
        sleep 0.5
        [ "$(settled_picture "$window")" != "$before" ] && break
    done
    if [ "$(settled_picture "$window")" = "$before" ]; then
        echo "no click into the first page gave the installed editor's window the keyboard"
        return 1
    fi
    # Which page is shown, by the tabs alone: the top twelfth of the
    # window, above any edit's blinking cursor.
    tabs=$((HEIGHT / 12))
    pictures=$(settled_picture "$window" "$tabs")
    for page in 2 3 4; do
        xdotool key --clearmodifiers ctrl+Tab
        picture=""
        for _ in $(seq 20); do
            picture=$(settled_picture "$window" "$tabs")
            echo "$pictures" | grep -qx "$picture" || break
            sleep 0.3
        done
        if echo "$pictures" | grep -qx "$picture"; then
            echo "the installed editor did not show page $page on Ctrl+Tab"
            return 1
        fi
        pictures=$(printf '%s\n%s' "$pictures" "$picture")
    done
}

help_page_opened() {
    grep -E "open(at)?\(.*\"[^\"]*/share/vantrel/VANTRL-help\.htm\", O_RDONLY.*\) = [0-9]+$" \
        "$scratch/opened" 2>/dev/null | grep -qF "\"$install_root/usr/"
}

check_help_lookup() {
    help_page="$(cd "$install_root/usr/share/vantrel" && pwd -P)/VANTRL-help.htm"
    if help_page_opened; then
        echo "ok: the installed editor opens the installed help page $help_page"
        return 0
    fi
    echo "the installed editor did not open the installed help page $help_page"
    return 1
}
