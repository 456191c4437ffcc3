#!/usr/bin/env bash
# Printing from the real program (in tmux) to a real print server: a cupsd of this test's own,
# configured in a temporary directory and listening only on a socket there, with a backend that
# copies each job's document to a file. Checks the exact text of each job, what F6 and a jump in
# the middle of a print do, the service's default destination, and the failures: a rejecting or
# disabled queue, no such queue, no server, a server that never answers. With KC_FULL=1 also a
# PDF queue, whose document is checked with pdfinfo, a rendering with pdftoppm and the text's
# place on Letter and A4 pages with pdftotext (KC_PRINTED_PAGE=FILE.png keeps a picture of one).
# Usage: bash tests/e2e/print_service.sh /path/to/kelvcook
set -u

BIN=${1:?usage: print_service.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
for tool in tmux cupsd lpadmin cupsreject python3; do
  if ! command -v "$tool" >/dev/null && ! [ -x "/usr/sbin/$tool" ]; then
    if [ "${CI:-}" = true ]; then
      echo "FAIL: $tool is not installed (scripts/deps.sh test installs it)"
      exit 1
    fi
    echo "SKIP: $tool is not installed"
    exit 0
  fi
done
export PATH="$PATH:/usr/sbin"
export LC_ALL=C.UTF-8 LANG=C.UTF-8

WORK=$(mktemp -d /tmp/kelvcook-cups-XXXXXX)
# The server's filters run as its own user when it is started as root: they must reach in here.
chmod 755 "$WORK"
SERVER=$WORK/server
OUT=$WORK/jobs
SOCK=$SERVER/cups.sock
mkdir -p "$SERVER"/bin/backend "$SERVER"/{spool,cache,state,log} "$OUT" "$WORK/home"
chmod 777 "$OUT"
SERVER_PID=
LISTENER_PID=
SOCKET=
SOCKETS=()
cleanup() {
  kill_servers "${SOCKETS[@]}"
  [ -n "$LISTENER_PID" ] && kill "$LISTENER_PID" 2>/dev/null
  if [ -n "$SERVER_PID" ]; then
    kill -CONT "$SERVER_PID" 2>/dev/null
    kill "$SERVER_PID" 2>/dev/null
    wait "$SERVER_PID" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"
# shellcheck source=../lib/tmux.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/tmux.sh"

# --- The print server ----------------------------------------------------------------------------
# The system's filters and drivers, and a backend of the test's own.
for d in filter driver daemon notifier; do
  [ -e "/usr/lib/cups/$d" ] && ln -s "/usr/lib/cups/$d" "$SERVER/bin/$d"
done
cat >"$SERVER/bin/backend/kctest" <<'EOF'
#!/bin/sh
# Copies each job's document to job-ID (and its title to job-ID.title) in the directory that the
# device URI kctest:DIR names.
if [ $# -eq 0 ]; then
  echo 'direct kctest "Unknown" "Kelvorath Cooking test backend"'
  exit 0
fi
dir=${DEVICE_URI#kctest:}
if [ $# -ge 6 ]; then cat "$6" >"$dir/.job-$1"; else cat >"$dir/.job-$1"; fi || exit 1
printf '%s' "$3" >"$dir/job-$1.title"
mv "$dir/.job-$1" "$dir/job-$1"
EOF
# Owner-only: the server runs it as the user that started the server.
chmod 700 "$SERVER/bin/backend/kctest"
cat >"$SERVER/cups-files.conf" <<EOF
ServerRoot $SERVER
ServerBin $SERVER/bin
DataDir /usr/share/cups
RequestRoot $SERVER/spool
CacheDir $SERVER/cache
StateDir $SERVER/state
ErrorLog $SERVER/log/error_log
AccessLog $SERVER/log/access_log
PageLog $SERVER/log/page_log
Printcap $SERVER/printcap
FileDevice Yes
SystemGroup root $(id -gn)
EOF
cat >"$SERVER/cupsd.conf" <<EOF
Listen $SOCK
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
export CUPS_SERVER=$SOCK
unset PRINTER LPDEST KELVCOOK_PRINTER

start_server() {
  rm -f "$SOCK"
  cupsd -f -c "$SERVER/cupsd.conf" -s "$SERVER/cups-files.conf" >>"$SERVER/log/stdout" 2>&1 &
  SERVER_PID=$!
  local i
  for i in $(seq 1 100); do
    lpstat -r 2>/dev/null | grep -q "is running" && return 0
    sleep 0.1
  done
  fail "the print server did not start"
  cat "$SERVER/log/stdout" "$SERVER/log/error_log" 2>/dev/null
  exit 1
}
# A socket in the server's place that takes connections and never answers.
start_silent_server() {
  stop_server
  rm -f "$SOCK"
  python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(16)
time.sleep(300)' "$SOCK" &
  LISTENER_PID=$!
  sleep 0.5
}
stop_silent_server() {
  kill "$LISTENER_PID"
  wait "$LISTENER_PID" 2>/dev/null
  LISTENER_PID=
}
stop_server() {
  kill "$SERVER_PID" 2>/dev/null
  wait "$SERVER_PID" 2>/dev/null
  SERVER_PID=
}
start_server
lpadmin -p Raw -E -v "kctest:$OUT" -m raw 2>/dev/null || fail "lpadmin could not add the raw queue"

# --- The program in tmux -------------------------------------------------------------------------
# Starts the program in directory $1 with the further arguments; its standard error goes to
# $1/stderr.txt, its exit status to $1/exit.txt.
start() {
  local dir=$1
  shift
  rm -f "$dir/exit.txt"
  [ -n "$SOCKET" ] && T kill-server >/dev/null 2>&1
  SOCKET=kc-cups-$$-${#SOCKETS[@]}
  SOCKETS+=("$SOCKET")
  start_session "$SOCKET" \
    "cd '$dir' && tmux -L '$SOCKET' wait-for go; env TERM=tmux-256color HOME='$WORK/home' sh -c 'echo \$\$ > pid; exec \"\$0\" --terminal \"\$@\" 2>stderr.txt' '$BIN' $*; echo EXIT=\$? > '$dir/exit.txt'; sleep 60"
  T wait-for -S go
  wait_for "F8 > Quit"
}
# F1, menu $1, the view key bar.
open_menu() {
  T send-keys -t kc F1
  wait_for "Enter A Left Reference #:" || return 1
  T send-keys -t kc "$1" Enter
  wait_for "F9 > Exit"
}
quit() {
  T send-keys -t kc F8
  local i
  for i in $(seq 1 200); do
    [ -s "$1/exit.txt" ] && break
    sleep 0.1
  done
  if [ "$(cat "$1/exit.txt" 2>/dev/null)" != "EXIT=0" ]; then
    fail "F8 did not end the program with status 0: '$(cat "$1/exit.txt" 2>/dev/null)'"
    screen
  fi
  rm -f "$1/exit.txt"
}

jobs_count() { find "$OUT" -maxdepth 1 -name 'job-[0-9]*' ! -name '*.title' | wc -l; }
# The newest job's document, once there are $1 jobs (waits up to 10 s).
wait_jobs() {
  local i
  for i in $(seq 1 100); do
    [ "$(jobs_count)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "expected $1 jobs, the server has $(jobs_count)"
  return 1
}
newest_job() {
  local name
  name=$(cd "$OUT" && find . -maxdepth 1 -name 'job-[0-9]*' ! -name '*.title' | sort -t- -k2 -n | tail -1)
  [ -n "$name" ] && echo "$OUT/${name#./}"
}
expect_job() {  # expected-text-file what
  local job
  job=$(newest_job)
  cmp -s "$job" "$1" || {
    fail "$2: the job holds:"
    od -c "$job" | head -12
  }
}

# The menus: one with code page 437 letters, signs and box drawing, and one of 150 lines.
MENUS=$WORK/menus
mkdir -p "$MENUS"
{
  printf '"Soup \xAB Cr\x88me"\r\n"Boil \xC4\xC4 water at 100\xF8"\r\n""\r\n"Season: sel & poivre, \x82pice"\r\n"**"\r\n'
  printf '"Long Stew"\r\n'
  for i in $(seq 1 150); do printf '"Step %d"\r\n' "$i"; done
  printf '"**"\r\n'
} >"$MENUS/KelvCook.Txt"
RULE="      $(printf '%045d' 0 | tr 0 -)"
printf ' \n%24sSoup ½ Crême\n \n    Boil ── water at 100°\n    \n    Season: sel & poivre, épice\n%s\n' \
  "" "$RULE" >"$WORK/soup.txt"
printf ' \n' >"$WORK/cut.txt"

# --- Raw queue: F3; F3, F6, F3; F9 in the middle of a print -----------------------------------------
start "$MENUS" --printer cups:Raw
open_menu 1
T send-keys -t kc F3
wait_jobs 1 && expect_job "$WORK/soup.txt" "first print"
[ "$(cat "$OUT"/job-*.title 2>/dev/null | head -1)" = "Soup ½ Crême" ] || fail "job name: $(cat "$OUT"/job-*.title)"
wait_for "F9 > Exit"
T send-keys -t kc F3
wait_jobs 2 && expect_job "$WORK/soup.txt" "second print"
T send-keys -t kc F6
sleep 1
T send-keys -t kc F3
wait_jobs 3 && expect_job "$WORK/soup.txt" "print after F6"
sleep 1
[ "$(jobs_count)" -eq 3 ] || fail "F6 made a job: $(jobs_count) jobs"
# F9 while the print waits for the server's answer to its first line: the print is cut short
# there, and the job holds that line.
T send-keys -t kc F9
wait_for "F8 > Quit"
open_menu 2
kill -STOP "$SERVER_PID"
T send-keys -t kc F3
sleep 1
T send-keys -t kc F9
sleep 1
kill -CONT "$SERVER_PID"
wait_for "F8 > Quit"
wait_jobs 4 && expect_job "$WORK/cut.txt" "print cut short by F9"
sleep 1
[ "$(jobs_count)" -eq 4 ] || fail "one print cut short made $(($(jobs_count) - 3)) jobs"
quit "$MENUS"
[ -s "$MENUS/stderr.txt" ] && fail "standard error after good prints: $(cat "$MENUS/stderr.txt")"

# --- The service's default destination, no --printer ---------------------------------------------
lpadmin -d Raw
start "$MENUS"
open_menu 1
T send-keys -t kc F3
wait_jobs 5 && expect_job "$WORK/soup.txt" "print to the default destination"
quit "$MENUS"
# The print command: one job for each menu, like F3.
(cd "$MENUS" && HOME="$WORK/home" "$BIN" print 1 1 >/dev/null 2>"$WORK/print-command.err") ||
  fail "kelvcook print 1 1: $(cat "$WORK/print-command.err")"
wait_jobs 7 && expect_job "$WORK/soup.txt" "print command"

# --- Failures: each back at the main screen in time, the next print then works ---------------------
# Presses F3 in the view of menu 1 and expects the main screen within $1 seconds.
print_fails_within() {
  open_menu 1 || return
  local start=$SECONDS
  T send-keys -t kc F3
  wait_for "F8 > Quit" "$1" || return
  local took=$((SECONDS - start))
  [ "$took" -le "$1" ] || fail "$2: back at the main screen after $took s"
}
prints_again() {
  local n=$(($(jobs_count) + 1))
  open_menu 1 || return
  T send-keys -t kc F3
  wait_jobs "$n" && expect_job "$WORK/soup.txt" "$1"
  T send-keys -t kc F9
  wait_for "F8 > Quit"
}
start "$MENUS" --printer cups:Raw
cupsreject Raw
print_fails_within 5 "rejecting queue"
cupsaccept Raw
prints_again "print after the queue accepts again"
cupsdisable Raw
print_fails_within 5 "disabled queue"
cupsenable Raw
prints_again "print after the queue is enabled again"
lpadmin -x Raw
print_fails_within 5 "no such queue"
lpadmin -p Raw -E -v "kctest:$OUT" -m raw 2>/dev/null
prints_again "print to the queue made again"
stop_server
print_fails_within 5 "no print server"
start_server
prints_again "print after the server started"
# A server that takes the connection and never answers.
start_silent_server
print_fails_within 14 "a server that never answers"
stop_silent_server
start_server
prints_again "print after the silent server is gone"
quit "$MENUS"
printf 'kelvcook: not printed on cups:Raw: %s\n' "Device fault" "Device fault" \
  "Device unavailable" "Device unavailable" "Device timeout" >"$WORK/failures.txt"
cmp -s "$MENUS/stderr.txt" "$WORK/failures.txt" || fail "standard error: $(cat "$MENUS/stderr.txt")"

# A signal while the program waits for a silent server ends it at once, as F8 would.
start "$MENUS" --printer cups:Raw
start_silent_server
open_menu 1
T send-keys -t kc F3
sleep 1
kill -TERM "$(cat "$MENUS/pid")"
for i in $(seq 1 30); do
  [ -s "$MENUS/exit.txt" ] && break
  sleep 0.1
done
[ "$(cat "$MENUS/exit.txt" 2>/dev/null)" = "EXIT=0" ] ||
  fail "SIGTERM while waiting for the server: '$(cat "$MENUS/exit.txt" 2>/dev/null)' after 4 s"
stop_silent_server
start_server

# --- A PDF printer: the service's text filter lays the menu out -----------------------------------
if [ "${KC_FULL:-0}" = 1 ]; then
  PPD=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
  PDFDIR=$WORK/pdf
  mkdir -p "$PDFDIR"
  lpadmin -p Pdf -E -v "kctest:$OUT" -P "$PPD" 2>/dev/null || fail "lpadmin could not add the PDF queue"
  # A form feed inside a procedure line starts the second page.
  printf '"Pancakes \xAB"\r\n"Mix flour and eggs"\r\n"Rest \xC4\xC4 10 min"\r\n"\x0cFry both sides"\r\n"Serve"\r\n"**"\r\n' \
    >"$PDFDIR/KelvCook.Txt"
  start "$PDFDIR" --printer cups:Pdf
  open_menu 1
  T send-keys -t kc F3
  n=$(($(jobs_count) + 1))
  if wait_jobs "$n"; then
    PDF=$(newest_job)
    pages=$(pdfinfo "$PDF" 2>/dev/null | awk '/^Pages:/ {print $2}')
    [ "$pages" = 2 ] || fail "the PDF has '$pages' pages, not 2"
    pdftoppm -r 72 -gray "$PDF" "$PDFDIR/page"
    [ -n "${KC_KEEP_RENDERING:-}" ] && cp "$PDFDIR"/page-*.pgm "$KC_KEEP_RENDERING"/ 2>/dev/null
    # Ink bands of each page, top to bottom: the page header (the title, the date, the page
    # number), then text lines 1 (one space) and 3 (one space) are blank, the title stands at
    # column 25, the procedure lines at 5, the rule of 45 dashes at 7.
    python3 - "$PDFDIR"/page-1.pgm "$PDFDIR"/page-2.pgm <<'EOF' || fail "the PDF's pages do not show the printed menu"
import sys

def bands(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    rows = [pixels[y * width:(y + 1) * width] for y in range(height)]
    found, start = [], None
    for y, row in enumerate(rows + [b"\xff" * width]):
        dark = [x for x, v in enumerate(row) if v < 128]
        if dark and start is None:
            start, left, right = y, min(dark), max(dark)
        elif dark:
            left, right = min(left, min(dark)), max(right, max(dark))
        elif start is not None:
            found.append((start, y, left, right))
            start = None
    return found

one, two = bands(sys.argv[1]), bands(sys.argv[2])
print("page 1 bands:", one)
print("page 2 bands:", two)
ok = True
def check(what, good):
    global ok
    if not good:
        print("wrong:", what)
        ok = False
# Page 1: the header, the title, two procedure lines; page 2: the header, the line after the
# form feed, one more, the rule.
check("a header and three lines of text on page 1", len(one) == 4)
check("a header and three lines of text on page 2", len(two) == 4)
if ok:
    one, two = one[1:], two[1:]
    rule = two[2]
    char = (rule[3] - rule[2] + 1) / 45.0           # the rule is 45 characters wide
    pitch = one[2][0] - one[1][0]                    # procedure lines 1 and 2 are one line apart
    check("a character is a few pixels wide", 4 <= char <= 12)
    # Band tops differ by the letters' heights (an ascender, a capital): a quarter line.
    check("the title stands two lines above the first procedure line",
          abs((one[1][0] - one[0][0]) - 2 * pitch) <= max(2, pitch / 4))
    check("the title starts 20 columns right of the procedure lines",
          abs((one[0][2] - one[1][2]) - 20 * char) <= char)
    check("the rule starts 2 columns right of the procedure lines",
          abs((rule[2] - two[1][2]) - 2 * char) <= char)
    check("the line after the form feed starts the second page", two[0][0] <= one[0][0] + pitch)
sys.exit(0 if ok else 1)
EOF
  fi
  quit "$PDFDIR"

  # A menu of 15 lines, one of them 75 characters (to column 79 of the printer line), printed by
  # the print command on the queue's Letter paper and then on A4: the text, measured in the PDF,
  # reaches down to the middle of the page in a type larger than the filter's own (lines of 12
  # points), and no line wraps. (A line of 76 would fill column 80, and the printer line end
  # that follows it prints an empty line.)
  LONG='Beat the eggs with milk, sugar and a pinch of salt till smooth; add the oil'
  [ ${#LONG} -eq 75 ] || fail "the long line has ${#LONG} characters, not 75"
  {
    printf '"Sunday Pancakes"\r\n"%s"\r\n' "$LONG"
    for i in $(seq 2 15); do printf '"Step %d: stir the batter, rest it, then fry a ladle of it"\r\n' "$i"; done
    printf '"**"\r\n'
  } >"$PDFDIR/fifteen.txt"
  for paper in Letter A4; do
    lpadmin -p Pdf -o "PageSize=$paper" 2>/dev/null || fail "lpadmin could not set $paper"
    n=$(($(jobs_count) + 1))
    (cd "$PDFDIR" && HOME="$WORK/home" "$BIN" print 1 --file fifteen.txt --printer cups:Pdf \
      >/dev/null 2>"$WORK/print-pdf.err") || fail "kelvcook print on $paper: $(cat "$WORK/print-pdf.err")"
    wait_jobs "$n" || continue
    PDF=$(newest_job)
    if [ "$paper" = Letter ] && [ -n "${KC_PRINTED_PAGE:-}" ]; then
      # The picture of a printed page in the README (docs/printing/page.png).
      pdftoppm -r 40 -png -singlefile "$PDF" "${KC_PRINTED_PAGE%.png}"
      convert "$KC_PRINTED_PAGE" -bordercolor '#999999' -border 1 "$KC_PRINTED_PAGE"
    fi
    pdftotext -bbox "$PDF" "$PDFDIR/words.html" 2>/dev/null || { fail "pdftotext -bbox on $paper"; continue; }
    python3 - "$PDFDIR/words.html" "$paper" <<'EOF' || fail "the menu on $paper does not fill the upper half of the page"
import re, sys

text = open(sys.argv[1]).read()
paper = sys.argv[2]
width, height = (float(v) for v in re.search(r'<page width="([0-9.]+)" height="([0-9.]+)"', text).groups())
words = [tuple(float(v) for v in m) for m in
         re.findall(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)"', text)]
lines = {}
for x0, y0, x1, y1 in words:
    lines.setdefault(round(y0, 1), []).append((x0, y0, x1, y1))
tops = sorted(lines)
print(paper, "page", width, "x", height, "lines at", tops)
ok = True
def check(what, good):
    global ok
    if not good:
        print("wrong:", what)
        ok = False
check("the page is " + paper, (round(width), round(height)) == {"Letter": (612, 792), "A4": (595, 842)}[paper])
# The page header, the title, 15 procedure lines and the rule: no line wrapped.
check("18 lines of text, not %d" % len(tops), len(tops) == 18)
if ok:
    pitch = (tops[-1] - tops[2]) / 15     # from the first procedure line to the rule
    bottom = max(w[3] for w in lines[tops[-1]])
    print("line pitch", round(pitch, 2), "points; the text ends at", round(bottom / height, 3), "of the page")
    check("lines of at least 16 points", pitch >= 16)
    check("the text ends in the middle of the page", 0.42 * height <= bottom <= 0.52 * height)
    check("the header stands at the top", tops[0] <= 0.1 * height)
    check("the long line ends inside the page", max(w[2] for w in lines[tops[2]]) <= width - 18)
sys.exit(0 if ok else 1)
EOF
  done
fi

if [ "$FAILURES" -ne 0 ]; then
  echo "--- the print server's errors ---"
  grep -E '^E ' "$SERVER/log/error_log" 2>/dev/null | grep -v -e 'Filter .* not found' | tail -10
fi
finish_checks "print service"
