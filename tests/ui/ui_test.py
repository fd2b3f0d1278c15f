#!/usr/bin/env python3
"""End-to-end test of the editor as a user meets it: a real window on an X
display (Xvfb), real mouse and keyboard events from outside the process
(xdotool), judged by the saved state and by rendered audio.

usage: ui_test.py BUILD_DIR

Each flow keeps a screenshot (ImageMagick's import) in BUILD_DIR/ui-artifacts.
Everything started here is stopped here; waits are on conditions, with timeouts."""

import math
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import wave

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
UIHOST = os.path.join(BUILD, "tools", "mavik-uihost")
FORMATHOST = os.path.join(BUILD, "tests", "mavik-formathost")
VST3_BUNDLE = os.path.join(BUILD, "VemoMavik2_artefacts", "Release", "VST3", "VemoMavik2.vst3")
LV2_FOLDER = os.path.join(BUILD, "VemoMavik2_artefacts", "Release", "LV2")
LV2_URI = "https://vemoaudio.com/plugins/VemoMavik2"
RENDER = os.path.join(BUILD, "tools", "mavik-render")
ARTIFACTS = os.path.join(BUILD, "ui-artifacts")

# Where things are on the pages, in window pixels at 100 %: the mixer page sits at
# x 460, its rows at y 10 + 42 i.
MIXER_X = 460


def row_y(i):
    return 10 + 42 * i


class Failure(Exception):
    pass


def wait_until(what, condition, timeout=20.0, step=0.05):
    end = time.time() + timeout
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    raise Failure("timed out waiting for " + what)


class Display:
    def __init__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                                     pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        ready, _, _ = select.select([read], [], [], 20)
        if not ready:
            raise Failure("Xvfb did not start")
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()

    def stop(self):
        self.xvfb.terminate()
        try:
            self.xvfb.wait(10)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()


class Host:
    """mavik-uihost with its window, driven by xdotool."""

    def __init__(self, display, home, *options, program=UIHOST, title="VemoMavik2"):
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        self.env = env
        self.title = title
        self.process = subprocess.Popen([program] + list(options), stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, bufsize=1)
        if self.read_line(30) != "ready":
            raise Failure("mavik-uihost did not start")
        self.window = wait_until("the window", lambda: self.find_window())
        if program == UIHOST:
            # The pages are built on the editor's first ticks.
            wait_until("the first page", lambda: self.ask("page") not in ("none", ""), 10)

    def find_window(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % self.title], env=self.env,
                             capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    def read_line(self, timeout=10):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            raise Failure("mavik-uihost did not answer")
        return self.process.stdout.readline().strip()

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.read_line()

    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def move(self, x, y):
        self.xdo("mousemove", "--window", self.window, int(x), int(y))

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdo("click", button)
        time.sleep(0.15)

    def drag(self, x1, y1, x2, y2, steps=12):
        self.move(x1, y1)
        self.xdo("mousedown", 1)
        for k in range(1, steps + 1):
            self.move(x1 + (x2 - x1) * k / steps, y1 + (y2 - y1) * k / steps)
            time.sleep(0.02)
        self.xdo("mouseup", 1)
        time.sleep(0.2)

    def key(self, *names):
        for n in names:
            self.xdo("key", n)
            time.sleep(0.08)

    def screenshot(self, name):
        subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, name + ".png")], env=self.env, check=False)

    def save(self, path):
        if self.ask("save " + path) != "saved":
            raise Failure("the state was not saved")
        return path

    def stop(self):
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
            self.process.wait(10)
        except Exception:
            self.process.kill()
            self.process.wait()


def render(state, path, *options):
    subprocess.run([RENDER, "--state", state, "--out", path, "--format", "16", "--buses", "all"] + list(options), check=True,
                   stdout=subprocess.DEVNULL)
    import array
    with wave.open(path) as w:
        channels, frames = w.getnchannels(), w.getnframes()
        samples = array.array("h")
        samples.frombytes(w.readframes(frames))
    return [[v / 32768.0 for v in samples[c::channels]] for c in range(channels)]


def crossing_rate(signal, start, length):
    part = signal[start:start + length]
    crossings = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
    return crossings * 44100.0 / max(1, length)


def onsets(signal, threshold=0.01, gap=4000):
    found, last = [], -gap - 1
    for i, v in enumerate(signal):
        if abs(v) > threshold and i - last > gap:
            found.append(i)
        if abs(v) > threshold:
            last = i
    return found


def first_note(state_path, slot):
    """The note that plays a slot: slots take one note each, hi-hats two (kind 1)."""
    import re
    text = open(state_path).read()
    note = 0
    for i in range(slot):
        kind = re.search(r'drum_slot_%d_type="(\d+)"' % i, text)
        note += 2 if kind and kind.group(1) == "1" else 1
    return 48 + note


# The drum outputs of slot s are channels 6 + 2 s and 7 + 2 s.
def drum(channels, slot):
    return channels[6 + 2 * slot]


def ensure_main_view(host):
    if host.ask("page") == "SequencerPage":
        host.click(970 + 12, 200 + 60)  # "main page"
        wait_until("the main page", lambda: host.ask("page") != "SequencerPage")


def flow_kind_change(host, work):
    # Select the fourth row (slot 4, a hi-hat), then step its kind to snare.
    host.click(MIXER_X + 75 + 35, row_y(3) + 21)
    wait_until("the hi-hat page", lambda: host.ask("page") == "HiHatPage")
    for _ in range(2):  # hihat -> tom -> snare, the right half steps forward
        host.click(MIXER_X + 75 + 100 + 120, row_y(3) + 21)
        time.sleep(0.3)
    wait_until("the snare page", lambda: host.ask("page") == "SnarePage")
    host.screenshot("1-kind-change")
    state = open(host.save(os.path.join(work, "kind.xml"))).read()
    if 'drum_slot_3_type="3"' not in state:
        raise Failure("the state does not say slot 4 is a snare")
    return "slot 4 became a snare; the snare page shows; the state says drum_slot_3_type=3"


def flow_undo_kind_change(host, work):
    # Ctrl+Z takes the two kind changes back one at a time (snare, tom, hi-hat); its
    # page follows; Ctrl+Shift+Z makes it a snare again, as the next flows expect.
    host.move(MIXER_X + 75 + 35, row_y(3) + 21)  # keys go to the window under the pointer
    host.key("ctrl+z")
    wait_until("the tom page", lambda: host.ask("page") == "TomPage", 10)
    host.key("ctrl+z")
    wait_until("the hi-hat page again", lambda: host.ask("page") == "HiHatPage", 10)
    host.screenshot("1b-undo-kind-change")
    state = open(host.save(os.path.join(work, "undone.xml"))).read()
    if 'drum_slot_3_type="1"' not in state:
        raise Failure("after ctrl+z the state does not say slot 4 is a hi-hat")
    host.key("ctrl+shift+z", "ctrl+shift+z")
    wait_until("the snare page again", lambda: host.ask("page") == "SnarePage", 10)
    return "ctrl+z twice: slot 4 is a tom, then the hi-hat it was, and its page shows (drum_slot_3_type=1); ctrl+shift+z twice: a snare again"


def sounding_seconds(signal):
    peak = max(abs(v) for v in signal)
    loud = [i for i, v in enumerate(signal) if abs(v) > peak * 0.001]
    return (loud[-1] - loud[0]) / 44100.0 if loud else 0.0


def flow_typed_value(host, work):
    # Alt+click on the kick's time knob, "300 ms" typed: the hit then lasts that long.
    ensure_main_view(host)
    host.click(MIXER_X + 75 + 35, row_y(0) + 21)
    wait_until("the kick page", lambda: host.ask("page") == "KickPage")
    time.sleep(1.2)  # the page names values from its second second on
    before = float(host.ask("param 3"))
    host.move(67, 330)
    host.xdo("keydown", "alt")
    host.xdo("click", 1)
    host.xdo("keyup", "alt")
    # The value window is a window of its own; keys go to the one under the pointer.
    dialog = wait_until("the value window", lambda: (subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^type a value$"], env=host.env, capture_output=True, text=True)
        .stdout.split() or [None])[0], 5)
    host.xdo("mousemove", "--window", dialog, 40, 40)
    host.xdo("windowfocus", "--sync", dialog)
    time.sleep(0.3)
    host.key("ctrl+a")
    host.xdo("type", "--delay", 40, "300 ms")
    host.screenshot("2b-typed-value")
    host.key("Return")
    after = wait_until("the typed time", lambda: float(host.ask("param 3")) if abs(float(host.ask("param 3")) - before) > 1e-4 else None, 5)
    state = host.save(os.path.join(work, "typed.xml"))
    ch = render(state, os.path.join(work, "typed.wav"), "--note", "0.1:48:127", "--seconds", "1.5")
    heard = sounding_seconds(drum(ch, 0))
    if not 0.25 <= heard <= 0.35:
        raise Failure("typed 300 ms, the kick sounds %.0f ms" % (heard * 1000))
    return "alt+click on time, \"300 ms\" typed: the parameter went %.3f -> %.3f and the rendered kick sounds %.0f ms" % (
        before, after, heard * 1000)


def write_wav(path, hz, seconds=0.2):
    import array
    frames = int(44100 * seconds)
    data = array.array("h", (int(20000 * math.sin(2 * math.pi * hz * i / 44100.0)) for i in range(frames)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(data.tobytes())
    return path


def flow_dropped_wav(host, work):
    # A file manager's drop on the thump display. The drop goes through the window's
    # peer (mavik-uihost's "drop"), as an X drop arrives; xdotool drives no XDND.
    ensure_main_view(host)
    host.click(MIXER_X + 75 + 35, row_y(0) + 21)
    wait_until("the kick page", lambda: host.ask("page") == "KickPage")
    broken = os.path.join(work, "broken.wav")
    with open(broken, "w") as f:
        f.write("RIFF, but nothing after")
    before = open(host.save(os.path.join(work, "drop-before.xml"))).read().split('param_thump_path_0="', 1)[1].split('"')[0]
    host.ask("drop 260 85 " + broken)
    time.sleep(0.3)
    kept = open(host.save(os.path.join(work, "drop-broken.xml"))).read().split('param_thump_path_0="', 1)[1].split('"')[0]
    if kept != before:
        raise Failure("a broken file dropped changed the thump to %r" % kept)
    good = write_wav(os.path.join(work, "dropped tone.wav"), 330.0)
    if host.ask("drop 260 85 " + good) != "dropped":
        raise Failure("the thump display refused a WAV file")
    time.sleep(0.5)
    host.screenshot("2c-dropped-wav")
    now = open(host.save(os.path.join(work, "drop-after.xml"))).read().split('param_thump_path_0="', 1)[1].split('"')[0]
    if now != good:
        raise Failure("after the drop the thump is %r" % now)
    return "a broken WAV dropped on the thump display changes nothing; a good one becomes the thump (param_thump_path_0)"


def flow_knob_drag(host, work):
    ensure_main_view(host)
    host.click(MIXER_X + 75 + 35, row_y(0) + 21)
    wait_until("the kick page", lambda: host.ask("page") == "KickPage")
    before_state = host.save(os.path.join(work, "pitch-before.xml"))
    before = float(host.ask("param 0"))
    host.drag(67, 85, 67, 25)  # the start-pitch knob, dragged up 60 pixels
    after = wait_until("the knob to move", lambda: float(host.ask("param 0")) if float(host.ask("param 0")) > before + 0.05 else None)
    host.screenshot("2-knob-drag")
    after_state = host.save(os.path.join(work, "pitch-after.xml"))
    rate = []
    for s in (before_state, after_state):
        ch = render(s, os.path.join(work, "pitch.wav"), "--note", "0.1:48:127", "--seconds", "0.5")
        start = int(0.1 * 44100)
        rate.append(crossing_rate(drum(ch, 0), start, 220))
    if not rate[1] > rate[0] * 1.2:
        raise Failure("the hit's start did not rise: %.0f -> %.0f crossings/s" % tuple(rate))
    return "start pitch %.3f -> %.3f by an upward drag; the hit's first 5 ms cross zero %.0f -> %.0f times a second" % (
        before, after, rate[0], rate[1])


def flow_sequencer(host, work):
    ensure_main_view(host)
    host.click(MIXER_X + 510 + 12, 200 + 75)  # "sequencer page"
    wait_until("the sequencer page", lambda: host.ask("page") == "SequencerPage")
    steps = [0, 4, 8, 12]
    for s in steps:
        host.click(165 + 80 + 25 * s + 12, 10 + 51 + 12)
    host.click(970 + 12, 40 + 75)  # "sequencer mode"
    host.screenshot("3-sequencer")
    state = host.save(os.path.join(work, "sequence.xml"))
    # A note-on starts pattern 0 (note 60) in the saved sequencer mode.
    ch = render(state, os.path.join(work, "sequence.wav"), "--note", "0:60:100", "--seconds", "2.2", "--bpm", "120")
    found = onsets(drum(ch, 0))
    expected = [math.ceil(s * 5512.5) for s in steps]
    if len(found) != len(steps) or any(abs(a - b) > 2 for a, b in zip(found, expected)):
        raise Failure("kick onsets %s, expected %s" % (found, expected))
    host.click(970 + 12, 40 + 75)  # sequencer mode off again: the next flows play notes
    ensure_main_view(host)
    return "cells 1, 5, 9, 13 of the first kick and sequencer mode clicked; the saved state plays the kick at samples %s" % found


def flow_vst3_gestures(display, home):
    # The VST3 in JUCE's own host: each kind of edit made in the editor reaches the
    # host as gesture begin, values, gesture end, which touch automation records.
    host = Host(display, home, VST3_BUNDLE, program=FORMATHOST, title="VemoMavik2 VST3")
    try:
        time.sleep(1.0)  # the editor's first page

        def settle():
            # What earlier edits still send arrives before the next edit starts.
            quiet = 0
            deadline = time.time() + 5.0
            while quiet < 2 and time.time() < deadline:
                quiet = quiet + 1 if host.ask("heard") == "nothing" else 0
                time.sleep(0.1)

        def double_click(x, y):
            host.move(x, y)
            host.xdo("click", "--repeat", 2, "--delay", 80, 1)
            time.sleep(0.3)

        def wheel(x, y):
            host.move(x, y)
            host.xdo("click", 4)
            time.sleep(0.3)

        edits = (
            ("knob drag", 0, lambda: host.drag(67, 85, 67, 35)),
            ("wheel turn", 1, lambda: wheel(67, 152)),
            ("double-click reset", 3, lambda: double_click(67, 330)),
            ("toggle click", 13, lambda: host.click(70, 457)),
            ("choice click", 24, lambda: host.click(404, 381)),
            ("slider drag", 15, lambda: host.drag(352, 295, 430, 295)),
        )
        done = []
        for name, index, act in edits:
            if name == "double-click reset":
                host.drag(67, 330, 67, 300)  # away from its default first
            settle()
            act()
            # A loaded machine may deliver the click's events late: gather until the gesture ends.
            heard = []
            deadline = time.time() + 5.0
            while time.time() < deadline:
                heard += [e for e in host.ask("heard").split(";") if e.endswith(" %d" % index)]
                if "end %d" % index in heard:
                    break
                time.sleep(0.1)
            if not heard or heard[0] != "begin %d" % index or heard[-1] != "end %d" % index \
                    or "value %d" % index not in heard:
                raise Failure("%s: the host heard %s for parameter %d" % (name, heard or "nothing", index))
            done.append(name)
    finally:
        host.stop()
    return "through JUCE's VST3 host, begin/values/end for: " + ", ".join(done)


def flow_lv2_edits(display, home):
    # The LV2 in JUCE's own host: a knob turned in the editor reaches the host's
    # copy of the value, and the host's listeners hear it, as automation records it.
    host = Host(display, home, LV2_FOLDER, LV2_URI, program=FORMATHOST, title="VemoMavik2 LV2")
    try:
        time.sleep(1.0)
        before = float(host.ask("named 1.kick start pitch").split()[0])
        index = host.ask("named 1.kick start pitch").split()[1]
        host.ask("heard")
        host.drag(67, 85, 67, 25)
        after = wait_until("the host's value to follow the knob", lambda: (
            lambda v: v if v > before + 0.05 else None)(float(host.ask("named 1.kick start pitch").split()[0])), 5)
        heard = host.ask("heard")
        if "value " + index not in heard.split(";"):
            raise Failure("the host's listeners heard %s" % heard)
    finally:
        host.stop()
    return "a knob dragged in the LV2 editor: the host's start pitch %.3f -> %.3f, its listeners heard the values" % (before, after)


def flow_kit_menu(host, work):
    # Settings menu > kits > the second kit: the instance plays that kit.
    ensure_main_view(host)
    host.click(MIXER_X + 525, 12)
    time.sleep(0.4)
    host.key("Down", "Right", "Down", "Return")  # the submenu opens on its first kit
    time.sleep(1.0)
    host.screenshot("5-kit-menu")
    state = open(host.save(os.path.join(work, "kit.xml"))).read()
    expected = subprocess.run([RENDER, "--kit", "tight-and-dry", "--seconds", "0.1", "--save-state", "-"],
                              capture_output=True, text=True, check=True).stdout
    for key in ("param_3=", "param_447=", "param_1110="):
        mine = state.split(key, 1)[1].split('"')[1]
        theirs = expected.split(key, 1)[1].split('"')[1]
        if mine != theirs:
            raise Failure("after choosing the kit %s is %s, the kit has %s" % (key, mine, theirs))
    return "settings menu > kits > Tight And Dry: the saved state holds the kit's values (kick time, snare volume, velocity)"


def choose_gui_size(host, scale, downs):
    """The settings corner at the editor's scale, then gui size, then the item `downs` below 100 %."""
    host.click((MIXER_X + 525) * scale, 12 * scale)
    time.sleep(0.4)
    host.key(*(["Down"] * 10))  # kits, open, save, then seven items down to gui size
    host.key("Right")
    host.key(*(["Down"] * downs))
    host.key("Return")


def flow_format_resize(display, home):
    # The host's window follows the editor's size both ways, in both formats.
    done = []
    for name, options in (("VST3", (VST3_BUNDLE,)), ("LV2", (LV2_FOLDER, LV2_URI))):
        host = Host(display, home, *options, program=FORMATHOST, title="VemoMavik2 " + name)
        try:
            time.sleep(1.0)
            wait_until(name + " at 100 %", lambda: host.ask("size") == "1000 600", 10)
            choose_gui_size(host, 1.0, 5)
            wait_until(name + " grown to 150 %", lambda: host.ask("size") == "1500 900", 10)
            host.screenshot("6-%s-150" % name)
            choose_gui_size(host, 1.5, 0)
            wait_until(name + " shrunk to 100 %", lambda: host.ask("size") == "1000 600", 10)
            host.screenshot("6-%s-100" % name)
            done.append(name)
        finally:
            host.stop()
    return "in JUCE's hosts the window goes 1000 x 600 -> 1500 x 900 -> 1000 x 600 for " + " and ".join(done)


def flow_flex_curve(host, work):
    ensure_main_view(host)
    # Row 7 (slot 7, a tom): tom -> snare -> cymbal -> sample -> flex.
    host.click(MIXER_X + 75 + 35, row_y(6) + 21)
    wait_until("the tom page", lambda: host.ask("page") == "TomPage")
    for _ in range(4):
        host.click(MIXER_X + 75 + 100 + 120, row_y(6) + 21)
        time.sleep(0.3)
    wait_until("the flex page", lambda: host.ask("page") == "FlexPage")
    time.sleep(0.5)
    before_state = host.save(os.path.join(work, "flex-before.xml"))
    # The pitch curve's middle point (half way across, near the top) dragged down.
    host.drag(20 + 210, 200 + 11, 20 + 210, 200 + 215)
    time.sleep(1.5)
    host.screenshot("4-flex-curve")
    after_state = host.save(os.path.join(work, "flex-after.xml"))
    rates = []
    for s in (before_state, after_state):
        # The note comes half a second in: a loaded curve's table is drawn on its own thread.
        ch = render(s, os.path.join(work, "flex.wav"), "--note", "0.5:%d:127" % first_note(s, 6), "--seconds", "1.7")
        rates.append(crossing_rate(drum(ch, 6), int(0.8 * 44100), 2205))
    if not rates[1] < rates[0] * 0.6:
        raise Failure("the pitch did not fall: %.0f -> %.0f crossings/s a third into the hit" % tuple(rates))
    return "the pitch curve's middle point dragged down; a third into the hit the pitch falls from %.0f to %.0f crossings/s" % tuple(rates)


def menu_height(host, x, y):
    """Opens the settings menu at (x, y) and measures it, then closes it."""
    host.click(x, y)
    size = wait_until("the settings menu", lambda: host.ask("menu") if host.ask("menu") != "none" else None, 5)
    host.key("Escape")
    wait_until("the menu to close", lambda: host.ask("menu") == "none", 5)
    return int(size.split()[1])


def flow_first_run(display, home):
    # As where no sound card opens: the processor is never prepared.
    host = Host(display, home, "--no-audio")
    try:
        if host.ask("page") != "KickPage":
            raise Failure("the kit's first page does not show without audio: " + host.ask("page"))
        before = float(host.ask("param 0"))
        host.drag(67, 85, 67, 25)  # the start-pitch knob
        after = wait_until("the knob to turn", lambda: float(host.ask("param 0")) if float(host.ask("param 0")) > before + 0.05 else None)
        host.screenshot("0-first-run-no-audio")
    finally:
        host.stop()
    return "never prepared: the kick page shows and start pitch turns %.3f -> %.3f" % (before, after)


def flow_scale(display, home, host):
    at_100 = menu_height(host, MIXER_X + 525, 12)
    host.click(MIXER_X + 525, 12)  # the settings corner
    time.sleep(0.4)
    host.key(*(["Down"] * 10))  # kits, open, save, then seven items down to gui size
    host.key("Right")
    host.key(*(["Down"] * 5))
    host.key("Return")
    wait_until("the window at 150 %", lambda: host.ask("size") == "1500 900", 10)
    host.screenshot("5-scale-150")
    at_150 = menu_height(host, (MIXER_X + 525) * 1.5, 18)
    if not 1.35 * at_100 <= at_150 <= 1.65 * at_100:
        raise Failure("the settings menu does not follow the size: %d px at 100 %%, %d px at 150 %%" % (at_100, at_150))
    host.stop()
    again = Host(display, home)
    try:
        wait_until("the second start at 150 %", lambda: again.ask("size") == "1500 900", 10)
        again.screenshot("5-scale-150-second-start")
    finally:
        again.stop()
    return ("settings menu > gui size > 150 %%: the window is 1500 x 900, a second start opens at 1500 x 900; "
            "the menu is %d px high at 100 %%, %d px at 150 %%" % (at_100, at_150))


def main():
    for tool in ("Xvfb", "xdotool", "import"):
        if shutil.which(tool) is None:
            print("ui_test: %s is missing (scripts/install-deps.sh installs it)" % tool)
            return 1
    shutil.rmtree(ARTIFACTS, ignore_errors=True)
    os.makedirs(ARTIFACTS)
    display = Display()
    home = tempfile.mkdtemp(prefix="mavik-ui-home-")
    work = tempfile.mkdtemp(prefix="mavik-ui-work-")
    results, failed = [], False
    host = None
    try:
        for name, flow in (("first run", flow_first_run), ("vst3 gestures", flow_vst3_gestures),
                           ("lv2 edits", flow_lv2_edits), ("format resize", flow_format_resize)):
            try:
                results.append((name, "ok", flow(display.name, home)))
            except Exception as e:
                failed = True
                results.append((name, "FAILED", "%s: %s" % (type(e).__name__, e)))
        host = Host(display.name, home)
        for name, flow in (("kind change", flow_kind_change), ("undo", flow_undo_kind_change), ("knob drag", flow_knob_drag),
                           ("typed value", flow_typed_value), ("dropped wav", flow_dropped_wav), ("sequencer", flow_sequencer),
                           ("flex curve", flow_flex_curve), ("kit menu", flow_kit_menu)):
            try:
                results.append((name, "ok", flow(host, work)))
            except Exception as e:  # one flow's fault must not stop the others
                failed = True
                host.screenshot("failed-" + name.replace(" ", "-"))
                results.append((name, "FAILED", "%s: %s" % (type(e).__name__, e)))
        try:
            results.append(("gui size", "ok", flow_scale(display.name, home, host)))
            host = None
        except Exception as e:
            failed = True
            results.append(("gui size", "FAILED", "%s: %s" % (type(e).__name__, e)))
    except Exception as e:
        failed = True
        results.append(("start", "FAILED", str(e)))
    finally:
        if host is not None:
            host.stop()
        display.stop()
        shutil.rmtree(home, ignore_errors=True)
        if os.environ.get("MAVIK_UI_KEEP"):
            print("work files in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    for name, status, text in results:
        print("%-14s %-6s %s" % (name, status, text))
    if not failed and not os.environ.get("MAVIK_UI_KEEP"):
        # Screenshots are kept for failures only (or when MAVIK_UI_KEEP is set).
        shutil.rmtree(ARTIFACTS, ignore_errors=True)
    else:
        print("screenshots in " + ARTIFACTS)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
