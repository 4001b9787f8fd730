#!/usr/bin/env python3
"""The player as a screen reader and a keyboard user meet it: run inside
tests/support/with-session.sh --pulse --wm --a11y.

    a11y_test.py RUNTIME_DIR CASE

The player's accessibility tree is read through the accessibility bus with python3-pyatspi, as
a screen reader reads it; the keyboard is the X server's (xdotool); the sound is the null sink's
monitor of the session's PulseAudio.

Cases:
  tree      every control of the main window named and of the right kind: push buttons with a
            press action, the repeat, lyrics and list switches as check boxes with their state,
            the seek bar a slider over the track, the title and time readable; ONE REPEAT
            toggled and PLAY and STOP pressed through their actions, PLAY heard
  keyboard  Tab from the start walks the controls in reading order to PLAY, Space plays it
            (heard); Right held on the seek bar steps the track forward as STEP does
  dialogs   the version, options and MPEG information windows opened through the actions of
            About, Options and the title: dialogs named by their captions, their texts read, the
            tray option a check box toggled through its action, the tag boxes named, each closed
            through its OK
  messages  the missing-help message (F1) read under LANG=en_US.UTF-8, ja_JP.UTF-8 and
            de_DE.UTF-8 (English: the program has no German)
"""
import os
import re
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError:
    # A Python of its own (a virtual environment, pyenv) does not see the system's bindings.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_test as s  # noqa: E402  (the session's player, sound and waiting helpers)

MAIN = "Vesprine MediaPlayer"
PLAYING = "Vspl - PLAYING"
TONE = 660.0


# ---- The tree, as a screen reader reads it -------------------------------------------------------

def application(name="vspl"):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def has(node, state):
    return node.getState().contains(state)


def actions(node):
    try:
        a = node.queryAction()
    except NotImplementedError:
        return []
    return [a.getName(i) for i in range(a.nActions)]


def value(node):
    try:
        v = node.queryValue()
    except NotImplementedError:
        return None
    return v.minimumValue, v.currentValue, v.maximumValue


def text_of(node):
    try:
        t = node.queryText()
    except NotImplementedError:
        return None
    return t.getText(0, -1)


def press(node, names=("press", "click", "toggle")):
    a = node.queryAction()
    for i in range(a.nActions):
        if a.getName(i).lower() in names:
            return a.doAction(i)
    s.fail("%s %r has no press action: %s" % (node.getRoleName(), node.name, actions(node)))


def window(app, name):
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == name:
            return w
    return None


def main_window(app):
    return window(app, MAIN) or window(app, PLAYING) or window(app, "Vspl - PAUSE")


def rows(top):
    """What a screen reader meets in `top`: every object that is showing, as (depth, role, name,
    states, actions, value, text)."""
    out = []
    for node, depth in walk(top):
        if depth and not has(node, pyatspi.STATE_SHOWING):
            continue
        states = [n for n, st in (("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED),
                                   ("checkable", pyatspi.STATE_CHECKABLE), ("checked", pyatspi.STATE_CHECKED),
                                   ("disabled", None)) if st is not None and has(node, st)]
        if not has(node, pyatspi.STATE_ENABLED) and not has(node, pyatspi.STATE_SENSITIVE):
            states.append("disabled")
        out.append((depth, node.getRoleName(), node.name, states, actions(node), value(node), node))
    return out


def print_rows(title, table):
    print("%s: %d objects" % (title, len(table)))
    for depth, role, name, states, acts, val, _ in table:
        extra = ""
        if val is not None:
            extra = " value %.1f of %.1f..%.1f" % (val[1], val[0], val[2])
        print("  %s%-12s %-28r %-30s %s%s" % ("  " * depth, role, name, ",".join(states), "/".join(acts), extra))


def find(table, role, name):
    for row in table:
        if row[1] == role and row[2] == name:
            return row
    return None


def node_named(top, name, role=None):
    for node, _ in walk(top):
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
    return None


def focused(top):
    for node, _ in walk(top):
        if has(node, pyatspi.STATE_FOCUSED) and node.getRoleName() not in ("frame", "dialog"):
            return node
    return None


# ---- The player ---------------------------------------------------------------------------------

def locale_env(lang):
    """The environment for `lang`: the locale made in a folder of the session when the system
    lacks it (a clean machine has C.UTF-8 only)."""
    env = {"LANG": lang}
    have = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    norm = lang.replace("UTF-8", "utf8")
    if lang not in have and norm not in have:
        folder = os.path.join(os.environ["VSPL_SESSION_DIR"], "locales")
        os.makedirs(folder, exist_ok=True)
        name, charset = lang.split(".")
        made = subprocess.run(["localedef", "-i", name, "-f", charset, os.path.join(folder, lang)],
                              capture_output=True, text=True)
        if made.returncode not in (0, 1):  # 1: made, with warnings
            print("note: %s could not be made (%s); the player reads LANG all the same"
                  % (lang, made.stderr.strip()[:200]))
        env["LOCPATH"] = folder
    return env


def start(player, lang="en_US.UTF-8", args=()):
    env = dict(os.environ)
    env.pop("SDL_AUDIODRIVER", None)
    for k in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        env.pop(k, None)
    env.update(locale_env(lang))
    env["QT_QPA_PLATFORM"] = "xcb"
    player.log = open(os.path.join(os.environ["VSPL_SESSION_DIR"], "vspl.log"), "a")
    player.process = subprocess.Popen([os.path.join(player.folder, "vspl"), *args], env=env,
                                      stdout=player.log, stderr=subprocess.STDOUT)
    app = s.wait_for("the player on the accessibility bus", application, 20)
    return app, s.wait_for("the main window in the tree", lambda: main_window(app), 20)


def with_track(player):
    """A 30 s tone in the media folder, and settings that open on it without playing."""
    player.tone("tone", "Tone A", TONE)
    with open(player.ini, "w") as f:
        f.write("[AppSetting]\nFPath=%s/\nListIndex=0\nShowTitle=False\n" % player.media)


def enabled(node):
    return has(node, pyatspi.STATE_ENABLED) or has(node, pyatspi.STATE_SENSITIVE)


def xdotool(*args):
    s.run("xdotool", *args)


def expect_silence(what):
    samples = s.record(0.3)
    rms = s.level(samples)
    print("%s: level %.4f" % (what, rms))
    if rms > 0.01:
        s.fail("%s: sound at level %.3f" % (what, rms))


# ---- Cases --------------------------------------------------------------------------------------

BUTTONS = ["About", "Options", "Engine settings", "Minimise", "Close", "Play", "Stop", "Pause",
           "Back", "Next", "Folder select", "Step back", "Step forward", "Volume"]
SWITCHES = {"One repeat": False, "All repeat": False, "Lyrics": False, "Music list": False}


def case_tree(player):
    with_track(player)
    app, main = start(player)
    play = s.wait_for("Play", lambda: node_named(main, "Play", "push button"), 10)
    s.wait_for("the track loaded (Play enabled)", lambda: enabled(play), 15)
    table = rows(main)
    print_rows("main window", table)

    if main.getRoleName() != "frame" or main.name != MAIN:
        s.fail("the main window is a %s named %r" % (main.getRoleName(), main.name))
    for name in BUTTONS:
        row = find(table, "push button", name)
        if not row:
            s.fail("no push button %r" % name)
        if not any(a.lower() == "press" for a in row[4]) and "disabled" not in row[3]:
            s.fail("%r has no press action: %s" % (name, row[4]))
        if "focusable" not in row[3]:
            s.fail("%r cannot take the focus" % name)
    for name, checked in SWITCHES.items():
        row = find(table, "check box", name)
        if not row:
            s.fail("no check box %r" % name)
        if ("checked" in row[3]) != checked:
            s.fail("%r: checked %s, the settings say %s" % (name, "checked" in row[3], checked))
    if not find(table, "push button", "Tone A"):
        s.fail("the title is not read as the track's title")
    times = [r for r in table if r[1] == "label" and re.fullmatch(r"\s*\d+ : \d+ / \d+ : \d+\s*", r[2] or "")]
    if len(times) != 1:
        s.fail("the time label is not read as text: %s" % [r[2] for r in table if r[1] == "label"])
    slider = find(table, "slider", "Position")
    if not slider or slider[5] is None or abs(slider[5][2] - 30) > 1 or slider[5][0] != 0:
        s.fail("the seek bar is not a slider over the 30 s track: %s" % (slider and slider[5],))
    # Nothing that acts or takes the focus goes unnamed; no caption is read letter by letter.
    unnamed = [r for r in table if (r[4] or "focusable" in r[3]) and not (r[2] or "").strip()]
    if unnamed:
        s.fail("unnamed controls: %s" % [(r[1], r[4]) for r in unnamed])
    spelled = [r for r in table if re.fullmatch(r"\s*(\S ){2,}\S?\s*", r[2] or "")]
    if spelled:
        s.fail("names read letter by letter: %s" % [r[2] for r in spelled])

    # ONE REPEAT through its action, on and off again.
    repeat = node_named(main, "One repeat", "check box")
    for want in (True, False):
        press(repeat)
        s.wait_for("One repeat %s" % want, lambda: has(repeat, pyatspi.STATE_CHECKED) == want)

    # PLAY through its action: heard; the slider moves; STOP: silence.
    press(play)
    s.wait_for("the caption " + PLAYING, lambda: main.name == PLAYING, 10)
    s.expect_tone(TONE, "Play pressed through its action")
    position = node_named(main, "Position", "slider")
    first = position.queryValue().currentValue
    s.wait_for("the slider's value to move on", lambda: position.queryValue().currentValue >= first + 0.5, 5)
    press(node_named(main, "Stop", "push button"))
    s.wait_for("the caption " + MAIN, lambda: main.name == MAIN, 10)
    expect_silence("after Stop pressed through its action")


def tab_to(main, name, limit=40):
    """Presses Tab until `name` has the focus; the names the focus passed, `name` last."""
    walked = []
    while not walked or walked[-1] != name:
        if len(walked) >= limit:
            s.fail("Tab never reached %s: %s" % (name, walked))
        before = focused(main)
        xdotool("key", "Tab")
        now = s.wait_for("the focus to move on from %r" % (before and before.name),
                         lambda: (lambda f: f if f and f != before else None)(focused(main)), 5)
        walked.append(now.name)
    return walked


def case_keyboard(player):
    with_track(player)
    app, main = start(player)
    play = s.wait_for("Play", lambda: node_named(main, "Play", "push button"), 10)
    s.wait_for("the track loaded (Play enabled)", lambda: enabled(play), 15)
    s.wait_for("the main window active", lambda: has(main, pyatspi.STATE_ACTIVE), 10)
    start_focus = s.wait_for("a focused control", lambda: focused(main), 10)
    print("focus at the start: %s %r" % (start_focus.getRoleName(), start_focus.name))
    walked = tab_to(main, "Play")
    print("Tab order to Play: %s" % " > ".join(walked))
    want = ["About", "Options", "Engine settings", "Minimise", "Close", "Tone A", "Step back", "Play"]
    if walked[-len(want):] != want:
        s.fail("Tab does not follow reading order: %s" % walked)
    xdotool("key", "space")
    s.wait_for("the caption " + PLAYING, lambda: main.name == PLAYING, 10)
    s.expect_tone(TONE, "Play pressed with Space")

    # Shift+Tab goes back; Tab on to the seek bar, where Right held steps the track forward.
    xdotool("key", "shift+Tab")
    s.wait_for("the focus back on Step back", lambda: (focused(main) or main).name == "Step back", 5)
    tab_to(main, "Position")
    position = focused(main).queryValue()
    before = position.currentValue
    seen = []

    def stepped():
        seen.append((round(position.currentValue, 1), (focused(main) or main).name))
        return seen[-1][0] >= before + 4
    # The key held as one press and one release: the server's auto-repeat would send releases
    # and presses between them, at times a program cannot always tell from a user's own.
    s.run("xset", "r", "off")
    xdotool("keydown", "Right")
    try:
        deadline = time.monotonic() + 8
        while not stepped():
            if time.monotonic() > deadline:
                s.fail("Right held did not step the track forward from %.1f s: %s" % (before, seen[-10:]))
            time.sleep(0.05)
    finally:
        xdotool("keyup", "Right")
    # Released: the track plays on from there.
    s.wait_for("the track to play on from the step", lambda: main.name == PLAYING, 5)
    after = position.currentValue
    print("Right held on the seek bar: %.1f s to %.1f s" % (before, after))
    if after < before + 4:
        s.fail("the track went back to %.1f s after the step" % after)
    s.expect_tone(TONE, "after the step")


def dialog(app, name):
    w = window(app, name)
    return w if w is not None and has(w, pyatspi.STATE_SHOWING) else None


def case_dialogs(player):
    with_track(player)
    app, main = start(player)
    s.wait_for("the track loaded", lambda: enabled(node_named(main, "Play", "push button")), 15)
    # The version window: a dialog named by its caption, closed by its OK through the action.
    press(node_named(main, "About", "push button"))
    version = s.wait_for("the Version dialog", lambda: dialog(app, "Version"), 10)
    print_rows("version window", rows(version))
    if version.getRoleName() != "dialog":
        s.fail("the version window is a %s" % version.getRoleName())
    if not any(r[1] == "label" and "Vesprine MediaPlayer ver" in (r[2] or "") for r in rows(version)):
        s.fail("the version window's text is not read")
    press(node_named(version, "OK", "push button"))
    s.wait_for("the Version dialog closed", lambda: dialog(app, "Version") is None, 10)

    # The options window (modal): its switch a check box toggled through its action; OK.
    press(node_named(main, "Options", "push button"))
    option = s.wait_for("the Option dialog", lambda: dialog(app, "Option"), 10)
    print_rows("option window", rows(option))
    switch = [n for n, _ in walk(option) if n.getRoleName() == "check box"]
    if len(switch) != 1 or switch[0].name.strip() != "Minimise to the tray":
        s.fail("the tray option is not one check box: %s" % [(n.getRoleName(), n.name) for n in switch])
    was = has(switch[0], pyatspi.STATE_CHECKED)
    press(switch[0])
    s.wait_for("the tray option toggled", lambda: has(switch[0], pyatspi.STATE_CHECKED) != was)
    press(node_named(option, "OK", "push button"))
    s.wait_for("the Option dialog closed", lambda: dialog(app, "Option") is None, 10)

    # The MPEG information window from the title, with its tag boxes named; OK.
    press(node_named(main, "Tone A", "push button"))
    info = s.wait_for("the MPEG Information dialog", lambda: dialog(app, "MPEG Information"), 10)
    table = rows(info)
    print_rows("MPEG information window", table)
    for name in ("Title", "Artist", "Album", "Year", "Comment"):
        row = find(table, "text", name)
        if not row:
            s.fail("no text box %r in the MPEG information window" % name)
    if text_of(node_named(info, "Title", "text")) != "Tone A":
        s.fail("the Title box does not read the tag's title")
    for name in ("Write tag", "Technical information", "OK"):
        if not find(table, "push button", name):
            s.fail("no push button %r in the MPEG information window" % name)
    press(node_named(info, "OK", "push button"))
    s.wait_for("the MPEG Information dialog closed", lambda: dialog(app, "MPEG Information") is None, 10)


def case_messages(player):
    help_file = os.path.join(player.folder, "help.txt")
    if os.path.exists(help_file):
        os.remove(help_file)
    expected = [("en_US.UTF-8", "Help.txt was not found."), ("ja_JP.UTF-8", "Help.txtが見つかりません。"),
                ("de_DE.UTF-8", "Help.txt was not found.")]
    for lang, text in expected:
        app, main = start(player, lang)
        s.wait_for("the main window active", lambda: has(main, pyatspi.STATE_ACTIVE), 10)
        xdotool("key", "F1")

        def message():
            for i in range(app.childCount):
                w = app.getChildAtIndex(i)
                if w is not None and w.getRoleName() in ("alert", "dialog") and w.name == MAIN:
                    for node, _ in walk(w):
                        if "Help.txt" in (node.name or "") or "Help.txt" in (text_of(node) or ""):
                            return (node.name or "").strip() or text_of(node).strip()
            return None
        read = s.wait_for("the missing-help message", message, 10)
        print("%s: the message reads %r" % (lang, read))
        if read != text:
            s.fail("%s: the message reads %r, not %r" % (lang, read, text))
        player.stop()
        s.wait_for("the player gone from the bus", lambda: application() is None, 10)


if __name__ == "__main__":
    sys.exit(s.main(globals(), __doc__))
