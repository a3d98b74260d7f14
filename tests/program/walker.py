#!/usr/bin/env python3
"""Seeded walks of a user's steps through the whole program.

A walk is one run of the program on the headless screen, fed an input
script that this driver draws from a seeded generator: for a view, one
display kind added from the analysis browser and then a sequence of steps
(options changed and back, Clear, Undo, Redo, moves, resizes, Split by,
criteria on and off, save and reopen); for the data sheet, typing, paste,
inclusion, criteria, sort, type changes and Undo. After every step the
script photographs what the user sees, and once the run is over the
photographs are held against one another: the program must hold up at the
second step as at the first.

What must hold after each step:
  * the program lives: it ends by Quit with status 0 and says nothing on
    stderr (in the sanitizer build, a report there fails the walk);
  * an Undo leaves the page as it was before the step it undoes, a Redo as
    it was after it, and an Undo the Edit menu offers none of changes
    nothing;
  * Criteria off right after criteria on gives the page of before back;
  * a view saved and opened again is the page that was saved;
  * a plot's marks lie inside its frame;
  * the data sheet on the screen is the sheet drawn afresh.

The checks are relative (one photograph against another of the same run),
so nothing here holds a reference picture. The generator knows where the
program draws its windows on the 1024 x 768 headless screen; where a blind
step misses (a drag that catches nothing), the photographs show no change
and the walk goes on: the counts printed at the end say how many steps
changed what the user sees.

  walker.py --exe BIN/numbrook --work DIR --mode views|sheet
            [--seed N] [--sequences N] [--steps N] [--kinds NAME,...]
            [--keep]

Each walk that fails prints its seed, its kind and the script that shows
the fault (kept under WORK/failed/); the status is 1 when any walk failed.
"""

import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "walk_data.csv")
DATA_TITLE = "walk_data.csv"
# The columns of walk_data.csv in the order the Variables window lists them.
COLUMNS = ["x", "y", "z", "g", "s", "t", "status", "n", "batch", "out", "size"]

# Where the program puts things on the headless screen.
VARIABLES_LIST_H = 872
ROLE_BUTTON_H = 918
FIRST_ROLE_V = 157
ROLE_STEP = 15
BROWSER_LINE_H = 91
BROWSER_TRIANGLE_H = 47
BROWSER_INDENT = 12
BROWSER_FIRST_V = 208
BROWSER_STEP = 13
ADD_BUTTON = (107, 120)
OPTIONS_BUTTON = (213, 92)
CRITERIA_POPUP = (230, 93)
CRITERIA_TEXT = (300, 170)
# A spot of the page far from what a walk adds: a click there selects
# nothing.
PAGE_EMPTY_SPOT = (720, 680)
# Where a moved item's title may go: inside the window's page, clear of
# its scroll bars.
GRIP_AREA = (190, 120, 600, 560)


def VariableV(buttons, column):
    """The line of COLUMN in the Variables window under BUTTONS role
    buttons: the list begins below the last button and its Source pop-up."""
    return 241 + ROLE_STEP * (buttons - 3) + BROWSER_STEP * COLUMNS.index(column)


def Line(index):
    return BROWSER_FIRST_V + BROWSER_STEP * index


class Kind:
    """One display kind of the analysis browser: the plug-in that offers
    it, the headings opened (triangles, in the order clicked) and the line picked,
    the role buttons its analysis shows in the Variables window, the roles
    (column, button index), the button of its options dialog at Add (None
    when Add asks nothing), a check box of the options dialog to change,
    the split column, and whether it is one plot (whose marks must stay in
    its frame)."""

    def __init__(self, name, module, opened, line, buttons, roles, at_add=None, option=None,
                 split_button=2, split="g", plot=False):
        self.name, self.module, self.opened, self.line = name, module, opened, line
        self.buttons, self.roles, self.at_add, self.option = buttons, roles, at_add, option
        self.split_button, self.split, self.plot = split_button, split, plot


def K(*args, **kw):
    return Kind(*args, **kw)


# Every plot and chart the browser offers, and each analysis's tables (its
# heading, which stands for the outputs under it).
KINDS = [
    K("univariate_point", "Graph", [0], 1, 3, [("x", 0), ("y", 0)], at_add="OK", plot=True),
    K("univariate_line", "Graph", [0], 2, 3, [("x", 0), ("y", 0)], at_add="OK", plot=True),
    K("univariate_bar", "Graph", [0], 3, 3, [("x", 0), ("y", 0)], at_add="OK", plot=True),
    K("scatter", "Graph", [1], 2, 4, [("x", 0), ("y", 1)], at_add="OK", option="Regression line",
      split_button=3, plot=True),
    K("scatter_lines", "Graph", [1], 3, 4, [("x", 0), ("y", 1)], at_add="OK", split_button=3, plot=True),
    K("cell_point", "Graph", [2], 3, 3, [("y", 0), ("g", 0)], at_add="OK", split="s", plot=True),
    K("cell_line", "Graph", [2], 4, 3, [("y", 0), ("g", 0)], at_add="OK", split="s", plot=True),
    K("cell_bar", "Graph", [2], 5, 3, [("y", 0), ("g", 0)], at_add="OK", split="s", plot=True),
    K("box", "Graph", [], 3, 3, [("x", 0), ("y", 0)], plot=True),
    K("percentile_comparison", "Graph", [], 4, 3, [("y", 0), ("g", 0)], at_add="OK",
      option="Line where x = y", split="s", plot=True),
    K("anova_tables", "Anova", [], 0, 4, [("g", 0), ("s", 0), ("y", 1)], at_add="OK", split_button=3),
    K("anova_interaction_bars", "Anova", [0], 4, 4, [("g", 0), ("s", 0), ("y", 1)], at_add="OK",
      split_button=3, split="batch"),
    K("anova_interaction_lines", "Anova", [0], 5, 4, [("g", 0), ("s", 0), ("y", 1)], at_add="OK",
      split_button=3, split="batch"),
    K("descriptives", "BasicStat", [], 0, 3, [("x", 0), ("y", 0)], at_add="OK"),
    K("frequency_tables", "BasicStat", [], 1, 3, [("n", 0)], at_add="OK"),
    K("histogram", "BasicStat", [1], 3, 3, [("x", 0)], at_add="OK"),
    K("standardized_histogram", "BasicStat", [1], 4, 3, [("x", 0)], at_add="OK"),
    K("pie_chart", "BasicStat", [1], 5, 3, [("n", 0)], at_add="OK"),
    K("percentile_tables", "BasicStat", [], 2, 3, [("x", 0)], at_add="OK"),
    K("percentile_plots", "BasicStat", [2], 4, 3, [("x", 0)], at_add="OK",
      option="Reference lines at the percentiles"),
    K("one_sample", "BasicStat", [], 3, 3, [("x", 0)], at_add="OK"),
    K("paired", "BasicStat", [], 4, 3, [("x", 0), ("y", 0)], at_add="OK"),
    K("unpaired", "BasicStat", [], 5, 3, [("x", 0), ("g", 0)], at_add="OK"),
    K("correlation", "CorrCov", [], 0, 3, [("x", 0), ("y", 0), ("z", 0)], at_add="OK"),
    K("contingency", "CrossTab", [], 0, 3, [("g", 0), ("s", 0)], at_add="OK", split="batch"),
    K("distribution_free", "Distfree", [], 0, 3, [("x", 0), ("y", 0)], at_add="OK"),
    K("factor_tables", "Factor", [], 0, 3, [("x", 0), ("y", 0), ("z", 0), ("t", 0)], at_add="OK"),
    K("factor_plots", "Factor", [0], 4, 3, [("x", 0), ("y", 0), ("z", 0), ("t", 0)], at_add="OK"),
    K("scree_plot", "Factor", [0], 7, 3, [("x", 0), ("y", 0), ("z", 0), ("t", 0)], at_add="OK"),
    K("logistic", "LogRegress", [], 0, 4, [("x", 0), ("out", 1)], at_add="OK", split_button=3),
    K("xbar", "QC", [0, (1, 1)], 2, 3, [("x", 0), ("batch", 0)], at_add="OK"),
    K("range_chart", "QC", [0], 2, 3, [("x", 0), ("batch", 0)], at_add="OK"),
    K("deviation_chart", "QC", [0], 3, 3, [("x", 0), ("batch", 0)], at_add="OK"),
    K("individuals", "QC", [], 1, 3, [("x", 0)], at_add="OK"),
    K("p_chart", "QC", [2], 3, 4, [("n", 0), ("size", 1)], at_add="OK", split_button=3),
    K("c_chart", "QC", [3], 4, 4, [("n", 0), ("size", 1)], at_add="OK", split_button=3),
    K("pareto", "QC", [], 4, 3, [("batch", 0)], at_add="OK", option="Cumulative percent", split="g"),
    K("regression_tables", "Regress", [], 0, 5, [("x", 0), ("z", 0), ("y", 1)], at_add="OK", split_button=3),
    K("regression_plot", "Regress", [0], 6, 5, [("x", 0), ("y", 1)], at_add="OK", split_button=3),
    K("residuals_predicted", "Regress", [0], 7, 5, [("x", 0), ("y", 1)], at_add="OK", split_button=3),
    K("survival_tables", "Survival", [], 0, 6, [("t", 0), ("status", 1), ("g", 3)], at_add="OK",
      split_button=5, split="s"),
    K("survival_plot", "Survival", [0], 4, 6, [("t", 0), ("status", 1), ("g", 3)], at_add="OK",
      split_button=5, split="s"),
    K("cumulative_hazard", "Survival", [0], 5, 6, [("t", 0), ("status", 1), ("g", 3)], at_add="OK",
      split_button=5, split="s"),
    K("survival_regression", "Survival", [], 1, 7, [("t", 0), ("status", 1), ("x", 2)], at_add="OK",
      split_button=5, split="s"),
]


def ReadPng(path):
    """The pixels of an 8-bit RGB or RGBA PNG, as the program writes its
    photographs: (width, height, rows of bytes, bytes a pixel)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG: " + path)
    at, idat, width, height, channels = 8, b"", 0, 0, 3
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("unexpected PNG layout: " + path)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, rows, channels


def MarksOutsideFrame(path):
    """For a photograph of a page holding one plot: None when every mark
    (the plots' magenta) lies inside the plot's frame, else what is wrong.
    The frame is the box of the rows whose longest dark run is the longest
    on the page (its top and bottom edges) and the columns it spans; a page
    with no marks or no frame says nothing."""
    width, height, rows, channels = ReadPng(path)
    marks, runs = [], []
    for y, line in enumerate(rows):
        best = run = end = 0
        for x in range(width):
            r, g, b = line[x * channels], line[x * channels + 1], line[x * channels + 2]
            if r + g + b < 200:
                run += 1
                if run > best:
                    best, end = run, x
            else:
                run = 0
                if r > 150 and b > 150 and g < 120:
                    marks.append((x, y))
        runs.append((best, end))
    longest = max(best for best, _ in runs)
    if not marks or longest < 60:
        return None
    edges = [y for y, (best, _) in enumerate(runs) if best >= longest - 2]
    top, bottom = edges[0], edges[-1]
    if bottom - top < 30:
        return None
    _, end = runs[top]
    right, left = end, end - runs[top][0] + 1
    def Dark(x, y):
        at = x * channels
        return 0 <= x < width and 0 <= y < height and sum(rows[y][at:at + 3]) < 200

    def InSwatch(x, y):
        # A legend's swatch: a small box drawn dark around its colour.
        return all(any(Dark(x + dx * k, y + dy * k) for k in range(1, 13))
                   for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))

    # A legend stands right of the frame: marks there are its swatches.
    outside = [(x, y) for x, y in marks
               if (x < left or (x <= right and not top <= y <= bottom)) and not InSwatch(x, y)]
    if outside:
        x, y = outside[0]
        return "%d mark pixels outside the frame (%d,%d)-(%d,%d), the first at (%d,%d)" % (
            len(outside), left, top, right, bottom, x, y)
    return None


def SameFile(a, b):
    try:
        with open(a, "rb") as f, open(b, "rb") as g:
            return f.read() == g.read()
    except OSError:
        return False


class Script:
    """An input script being written, with the photographs it takes: one
    per step, named by its number."""

    def __init__(self, work):
        self.work, self.lines, self.steps = work, [], []

    def add(self, *lines):
        self.lines.extend(lines)

    def click(self, h, v):
        self.lines.append("click %d %d" % (h, v))

    def step(self, what, **facts):
        """Ends a step: its photograph and the Edit menu the user would
        find after it."""
        n = len(self.steps)
        facts["what"] = what
        facts["picture"] = "%s/s%03d.png" % (self.work, n)
        self.steps.append(facts)
        self.lines.append("pause 2")
        self.lines.append(self.photo(facts["picture"]))
        self.lines.append("dump menu Edit")

    def photo(self, path):
        return "snapshot view " + path

    def text(self):
        return "\n".join(self.lines) + "\n"


class ViewWalk:
    """The generator of a view's walk. It keeps what it believes the view
    holds, STATE: None when it cannot tell, else (present, where) with
    WHERE the point of the first item's title on the screen (where the
    walk takes hold of it); and the entry Undo would take back: a pair of
    states (before, after), ("either", entry) when a drag may or may not
    have made one, or None."""

    def __init__(self, kind, rng, steps, work, grip, movable=True, roles_after=True):
        self.first_kind = kind
        self.kind, self.rng, self.count, self.work = kind, rng, steps, work
        # MOVABLE: whether a drag from the title moves the item (the probe
        # tries it once); where it does not, the walk still drags.
        self.grip, self.movable, self.roles_after = grip, movable, roles_after
        self.state = (False, None)
        self.entry = None
        self.undone = False
        self.view_title, self.data_title = "View 1", DATA_TITLE
        self.saved_data = False
        self.saves = 0
        self.criteria_on = False
        self.criteria_made = 0
        self.s = Script(work)

    def Present(self):
        return self.state is not None and self.state[0]

    def Roles(self):
        for column, button in self.kind.roles:
            self.s.click(VARIABLES_LIST_H, VariableV(self.kind.buttons, column))
            self.s.click(ROLE_BUTTON_H, FIRST_ROLE_V + ROLE_STEP * button)

    def Highlight(self):
        for heading in self.kind.opened:
            # (line, depth) for a heading inside another: its triangle is
            # indented with its name.
            line, depth = heading if isinstance(heading, tuple) else (heading, 0)
            self.s.click(BROWSER_TRIANGLE_H + BROWSER_INDENT * depth, Line(line))
        self.s.click(BROWSER_LINE_H, Line(self.kind.line))

    def Calm(self):
        # Two presses at one place within the double-click time are a
        # double-click (which opens what was clicked): the walk's presses
        # are a user's, a second apart.
        self.s.add("pause 40")

    def Select(self):
        """Selects the first item alone, by its title."""
        self.Calm()
        self.s.click(*self.state[1])
        self.Calm()

    def Before(self):
        """Whether the next Add has its roles given before it."""
        return self.rng.random() < 0.5 or not self.roles_after

    def Made(self, before, after):
        self.entry, self.undone = (before, after), False

    def Add(self, before):
        self.Calm()
        # Roles given while an analysis is selected go to it, not to the
        # holding area the Add takes them from.
        self.s.click(*PAGE_EMPTY_SPOT)
        self.Calm()
        self.Highlight()
        if before:
            self.Roles()
        self.s.click(*ADD_BUTTON)
        self.s.add("pause 10")
        if self.kind.at_add:
            self.s.add("button " + self.kind.at_add)
            self.s.add("pause 10")
        if not before:
            self.Roles()
        was, self.state = self.state, (True, self.grip)
        # Roles given one by one after Add are as many undoable steps: only
        # the Add with its roles given before is one step Undo takes back,
        # and Undo of the last role leaves the output in place.
        self.Made(was if before else self.state, self.state)
        self.s.step("add", undoable=before, roles="before" if before else "after")
        # The browser's headings stay open; the next Add opens none again.
        self.kind = Kind(self.kind.name, self.kind.module, [], self.kind.line, self.kind.buttons,
                         self.kind.roles, self.kind.at_add, self.kind.option, self.kind.split_button,
                         self.kind.split, self.kind.plot)

    def Option(self):
        self.Select()
        self.s.click(*OPTIONS_BUTTON)
        self.s.add("pause 10")
        if self.kind.option:
            self.s.add("button " + self.kind.option)
            self.Made(self.state, self.state)
            self.s.add("button OK")
        else:
            # Return answers the dialog's OK, and asks for nothing when the
            # click caught no item and no dialog came. A model dialog (the
            # regression's) leads to the options dialog: a second Return.
            self.s.add("key return", "pause 10", "key return")
        self.s.add("pause 10")
        self.s.step("option", undoable=bool(self.kind.option))

    def Clear(self):
        # Everything the view holds is the one analysis's outputs.
        self.s.add("key a cmd")
        self.s.add("menu Edit > Clear")
        was, self.state = self.state, (False, None)
        self.Made(was, self.state)
        self.s.step("clear", undoable=True)

    def Wipe(self):
        """Select All and the Delete key: an empty view whatever it held."""
        self.s.add("key a cmd")
        self.s.add("key delete")
        self.state, self.entry = (False, None), "unsure"
        self.s.step("wipe")

    def Undo(self):
        self.s.add("key z cmd")
        self.s.add("pause 10")
        entry = self.entry
        if entry is None:
            pass
        elif entry == "unsure":
            self.state = None
        elif entry[0] == "either":
            # The drag's own entry (which leaves the state as it is) or the
            # one before it: the state is known only when both agree.
            inner = entry[1]
            if isinstance(inner, tuple) and inner[0] != "either" and inner[0] == self.state == inner[1]:
                self.entry, self.undone = (self.state, self.state), True
            else:
                self.state = None
                self.entry = "unsure"
        else:
            self.undone = not self.undone
            self.state = entry[0] if self.undone else entry[1]
        self.s.step("undo")

    def Move(self):
        h, v = self.state[1]
        dh, dv = self.rng.randint(-40, 120), self.rng.randint(-30, 120)
        # The title stays where the walk can take hold of it again.
        dh = max(GRIP_AREA[0], min(GRIP_AREA[2], h + dh)) - h
        dv = max(GRIP_AREA[1], min(GRIP_AREA[3], v + dv)) - v
        self.Calm()
        self.s.add("drag %d %d %d %d" % (h, v, h + dh, v + dv))
        if self.movable:
            was, self.state = self.state, (True, (h + dh, v + dv))
            self.Made(was, self.state)
        self.s.step("move", undoable=True, by=(dh, dv))

    def Resize(self):
        """A drag from below and right of the first item's title, where a
        plot's lower right handle may be: it may resize or catch nothing."""
        self.Select()
        h, v = self.state[1]
        corner = (h + self.rng.randint(150, 320), v + self.rng.randint(120, 260))
        dh, dv = self.rng.randint(-60, 80), self.rng.randint(-60, 80)
        self.s.add("drag %d %d %d %d" % (corner[0], corner[1], corner[0] + dh, corner[1] + dv))
        self.entry = ("either", self.entry)
        self.s.step("resize", undoable=True, by=(dh, dv))

    def Split(self):
        self.Select()
        self.s.click(VARIABLES_LIST_H, VariableV(self.kind.buttons, self.kind.split))
        self.s.click(ROLE_BUTTON_H, FIRST_ROLE_V + ROLE_STEP * self.kind.split_button)
        self.s.add("pause 10")
        self.Made(self.state, self.state)
        self.s.step("split", undoable=True)

    def Criteria(self):
        """Criteria on or off in the data set's window. The rows the view's
        analyses read change under them, so the view forgets its Undo."""
        self.s.add("menu Window > " + self.data_title)
        self.s.add("pause 5")
        if self.criteria_on:
            self.s.add("pick All Rows")
            self.s.click(*CRITERIA_POPUP)
        else:
            self.criteria_made += 1
            self.s.add("menu Data > New Criteria...")
            self.s.click(*CRITERIA_TEXT)
            self.s.add("type " + self.rng.choice(["x < 7", "y > 4", "t < 20", "n <> 3"]))
            self.s.add("button Make Active")
        self.s.add("pause 5")
        self.s.add("menu Window > " + self.view_title)
        self.s.add("pause 10")
        self.criteria_on = not self.criteria_on
        self.entry = None
        self.s.step("criteria", on=self.criteria_on)

    def SaveReopen(self):
        self.s.add("menu Window > " + self.data_title)
        if not self.saved_data:
            self.s.add("file %s/Walk.nkd" % self.work)
            self.s.add("menu File > Save As...")
            self.data_title = "Walk.nkd"
            self.saved_data = True
        elif self.criteria_made:
            # A criteria made since the data set was saved is saved with it,
            # so that the view opened again finds the data set as it was.
            self.s.add("menu File > Save")
        self.s.add("pause 5")
        self.s.add("menu Window > " + self.view_title)
        self.s.add("pause 5")
        self.criteria_made = 0
        self.saves += 1
        name = "Walk%d.nkv" % self.saves
        before = "%s/saved%d.png" % (self.work, self.saves)
        self.s.add(self.s.photo(before))
        self.s.add("file %s/%s" % (self.work, name))
        self.s.add("menu File > Save As...")
        self.s.add("pause 10")
        self.s.add("key w cmd")
        self.s.add("pause 5")
        self.s.add("file %s/%s" % (self.work, name))
        self.s.add("menu File > Open...")
        self.s.add("pause 20")
        self.view_title = name
        # A view opened anew shows its browser with every heading closed.
        self.kind = self.first_kind
        # A view opened anew has nothing to undo.
        self.entry = None
        self.s.step("reopen", saved=before)

    def Generate(self):
        self.s.add("button OK", "menu View > New View", "pause 10")
        self.s.step("start")
        self.Add(self.Before())
        for _ in range(self.count):
            choices = ["undo", "undo", "criteria", "reopen"]
            if self.state is None:
                choices += ["wipe"]
            elif self.state[0]:
                choices += ["option", "option", "clear", "move", "move", "resize", "split"]
            else:
                choices += ["add", "add"]
            what = self.rng.choice(choices)
            if what == "add":
                self.Add(self.Before())
            else:
                getattr(self, {"option": "Option", "clear": "Clear", "undo": "Undo", "move": "Move",
                               "resize": "Resize", "split": "Split", "criteria": "Criteria",
                               "reopen": "SaveReopen", "wipe": "Wipe"}[what])()
        # Quit; the questions about unsaved documents are answered Don't
        # Save, as many as may come (a run ends when the program does).
        self.s.add("menu File > Quit", "button Don't Save", "button Don't Save", "button Don't Save")
        return self.s


def ProgramFolder(exe, work, module):
    """A copy of the program whose plug-in folder holds only MODULE and
    UserFunc (the browser's lines stay where this driver expects them),
    made of hard links where the file system allows."""
    folder = os.path.join(work, "program-" + (module or "none"))
    if os.path.isdir(folder):
        return os.path.join(folder, os.path.basename(exe))
    bin_dir = os.path.dirname(os.path.abspath(exe))
    os.makedirs(os.path.join(folder, "Plug-ins"))
    wanted = {"UserFunc"} | ({module} if module else set())
    for name in os.listdir(bin_dir):
        path = os.path.join(bin_dir, name)
        if os.path.isfile(path):
            Link(path, os.path.join(folder, name))
    plugins = os.path.join(bin_dir, "Plug-ins")
    for name in os.listdir(plugins):
        if os.path.splitext(name)[0] in wanted:
            Link(os.path.join(plugins, name), os.path.join(folder, "Plug-ins", name))
    return os.path.join(folder, os.path.basename(exe))


def Link(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def Run(exe, run_dir, script_text, args):
    """Runs the program on the headless screen with SCRIPT_TEXT as its
    input, in RUN_DIR (its working folder and the user's home)."""
    if os.path.isdir(run_dir):
        shutil.rmtree(run_dir)
    os.makedirs(os.path.join(run_dir, "home"))
    script = os.path.join(run_dir, "input.script")
    with open(script, "w") as f:
        f.write(script_text)
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME"):
        env.pop(name, None)
    env["HOME"] = os.path.join(run_dir, "home")
    env["NUMBROOK_SCRIPT"] = script
    env["LD_LIBRARY_PATH"] = os.path.dirname(exe)
    env["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % os.path.join(HERE, "lsan_suppressions.txt")
    try:
        done = subprocess.run([exe] + args, cwd=run_dir, env=env, capture_output=True, timeout=600)
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return "timeout", "", "the run took more than ten minutes"


def EditMenus(stdout):
    """The first item of each Edit menu dumped, in order: (text, enabled)."""
    found, lines = [], stdout.splitlines()
    for i, line in enumerate(lines):
        if line == 'menu "Edit"' and i + 1 < len(lines):
            m = re.match(r'\s*"([^"]*)"(.*)$', lines[i + 1])
            if m:
                found.append((m.group(1), "disabled" not in m.group(2)))
    return found


def Check(steps, stdout, plot):
    """What must hold between the photographs of one run: a list of the
    faults found, each naming its step."""
    faults = []
    menus = EditMenus(stdout)
    pictures = [st["picture"] for st in steps]

    def Same(a, b):
        return SameFile(pictures[a], pictures[b])

    for k, st in enumerate(steps):
        what = st["what"]
        label = "step %d (%s)" % (k, what)
        if not os.path.isfile(st["picture"]):
            faults.append(label + ": no photograph")
            break
        if what == "undo" and k >= 1 and k - 1 < len(menus):
            text, enabled = menus[k - 1]
            if not enabled:
                if not Same(k, k - 1):
                    faults.append(label + ": the Edit menu offered no Undo, yet the page changed")
                continue
            j = k - 1
            while j > 0 and steps[j]["what"] == "undo":
                j -= 1
            origin = steps[j]
            # The step is held to its Undo only when it visibly made one:
            # it changed the page and the Edit menu names a new Undo (a
            # drag may change the page and leave the entry before it).
            if not (origin.get("undoable") and j >= 1 and not Same(j, j - 1)
                    and j < len(menus) and menus[j][1] and menus[j][0].startswith("Undo")
                    and menus[j] != menus[j - 1]):
                continue
            redo = (k - j - 1) % 2 == 1
            want = "Redo" if redo else "Undo"
            if not text.startswith(want):
                faults.append("%s: the Edit menu offers \"%s\" after %s, not a %s" % (label, text, origin["what"], want))
            elif not Same(k, j if redo else j - 1):
                faults.append("%s: after \"%s\" the page is not the page %s step %d (%s)"
                              % (label, text, "after" if redo else "before", j, origin["what"]))
        elif what == "criteria" and not st["on"] and k >= 2 and steps[k - 1]["what"] == "criteria":
            if not Same(k, k - 2):
                faults.append(label + ": criteria off right after criteria on did not give the page of before back")
        elif what == "reopen":
            if not SameFile(st["saved"], st["picture"]):
                faults.append(label + ": the view opened again is not the view saved")
        if plot:
            wrong = MarksOutsideFrame(st["picture"])
            if wrong:
                faults.append("%s: %s" % (label, wrong))
    return faults


def DrawnBox(picture):
    """The box of what a view's photograph shows, in screen pixels (the
    page's corner on the screen comes from the .runs file beside it)."""
    width, height, rows, channels = ReadPng(picture)
    left, top, right, bottom = width, height, -1, -1
    for y, line in enumerate(rows):
        for x in range(width):
            at = x * channels
            if line[at] + line[at + 1] + line[at + 2] < 720:
                left, right = min(left, x), max(right, x)
                top, bottom = min(top, y), max(bottom, y)
    if right < 0:
        return None
    with open(os.path.splitext(picture)[0] + ".runs") as f:
        fields = f.readline().split()
    h, v = int(fields[3]), int(fields[4])
    return left + h, top + v, right + h, bottom + v


def TitleGrip(picture):
    """The point of the screen where the first item's title shows: the
    topmost text run the photograph's .runs file lists, a little inside
    its left end."""
    with open(os.path.splitext(picture)[0] + ".runs") as f:
        lines = f.read().splitlines()
    h, v = int(lines[0].split()[3]), int(lines[0].split()[4])
    runs = [tuple(int(n) for n in line.split()[1:5]) for line in lines[1:] if line.startswith("text ")]
    if not runs:
        return None
    left, top, right, bottom = min(runs, key=lambda r: (r[1], r[0]))
    return h + left + min(6, (right - left) // 2), v + (top + bottom) // 2


def Probe(exe, work, kind):
    """Adds KIND with its roles given before Add: where its first item's
    title shows (where the walks take hold of it). A second run adds it
    the same way, drags it by that title, empties the view and adds it
    again with its roles given after Add: whether a drag by the title
    moves it, and whether roles given after Add make it (an analysis of
    tables added with no variables makes nothing to give them to).
    Answers ((grip, movable, roles_after), None) or (None, what went
    wrong)."""
    pictures = []
    for attempt in (0, 1):
        run_dir = os.path.join(work, "probe-%s-%d" % (kind.name, attempt))
        walk = ViewWalk(kind, random.Random(0), 0, run_dir, None)
        walk.s.add("button OK", "menu View > New View", "pause 10")
        walk.Add(True)
        if attempt == 1:
            walk.Calm()
            walk.s.add("drag %d %d %d %d" % (grip[0], grip[1], grip[0] + 30, grip[1] + 40))
            walk.s.step("move")
            walk.Wipe()
            walk.Add(False)
        walk.s.add("menu File > Quit", "button Don't Save", "button Don't Save")
        status, out, err = Run(ProgramFolder(exe, work, kind.module), run_dir, walk.s.text(), [DATA])
        pictures = [st["picture"] for st in walk.s.steps]
        if status != 0 or err or not all(os.path.isfile(p) for p in pictures):
            return None, "adding %s: status %s, stderr %s" % (kind.name, status, err.strip())
        if attempt == 0:
            if DrawnBox(pictures[0]) is None:
                return None, "adding %s drew nothing" % kind.name
            grip = TitleGrip(pictures[0])
            if grip is None:
                return None, "adding %s drew no title" % kind.name
    movable = not SameFile(pictures[0], pictures[1])
    roles_after = DrawnBox(pictures[3]) is not None
    return (grip, movable, roles_after), None


def WalkViews(args, rng_seed, index, kinds, boxes):
    kind = kinds[index % len(kinds)]
    rng = random.Random("%d/%d" % (rng_seed, index))
    run_dir = os.path.join(args.work, "walk-%d" % index)
    walk = ViewWalk(kind, rng, args.steps, run_dir, *boxes[kind.name])
    script = walk.Generate()
    status, out, err = Run(ProgramFolder(args.exe, args.work, kind.module), run_dir, script.text(), [DATA])
    faults, lost = Outcome(status, err, script)
    faults += Check(script.steps, out, kind.plot)
    if lost and not faults:
        return kind.name, script, run_dir, out, [], lost
    return kind.name, script, run_dir, out, faults + ([lost] if lost else []), None


# What the input script reports when an item asks for what the screen
# does not offer (docs/headless_script.md).
LOST_MARKS = ("is disabled.", "no window has a button", "no alert is shown", "has no item")


def Outcome(status, err, script):
    """The faults of a run's end, and whether the walk lost its way: an
    item of the script that met a screen other than the generator
    foresaw (a grey menu item, a dialog that is not there) stops the run
    with status 3. That is the walk's own limit, not a fault of the
    program, unless the photographs before it show one; such walks are
    counted apart, their scripts kept for a look."""
    faults, lost = [], None
    err = err.strip()
    if status == 3 and err.count("\n") == 0 and any(mark in err for mark in LOST_MARKS):
        lost = "lost its way: " + err
        taken = [st for st in script.steps if os.path.isfile(st["picture"])]
        del script.steps[len(taken):]
        return faults, lost
    if status != 0:
        faults.append("the run ended with status %s" % status)
    if err:
        faults.append("stderr: " + err[:2000])
    return faults, lost


# The data set window once Window > Tile Horizontally has laid it over the
# whole client area: its cells, its row numbers, its Type row, and the box
# of the sheet the photographs compare (clear of the tool bar, whose Undo
# button a step may change, and of the floating windows).
SHEET_ROW_1_V = 181
SHEET_ROW_STEP = 11
SHEET_ROW_LABEL_H = 25
SHEET_COLUMN_H = {"x": 45, "y": 72, "z": 100, "g": 154, "n": 268, "size": 411}
SHEET_TYPE_V = 122
SHEET_CRITERIA_POPUP = (230, 82)
SHEET_BOX = (0, 100, 840, 580)
SORT_FIRST_VARIABLE = (360, 310)


class SheetWalk:
    """The generator of a data sheet's walk: typing, paste, rows left out
    and taken back, criteria on and off, sort, a column's type changed and
    back, Undo; after each step the screen as the updates left it and the
    sheet drawn afresh."""

    def __init__(self, rng, steps, work):
        self.rng, self.count, self.work = rng, steps, work
        self.excluded = None
        self.criteria_on = False
        self.category = False
        self.s = Script(work)

    def Cell(self, column, row):
        return SHEET_COLUMN_H[column], SHEET_ROW_1_V + SHEET_ROW_STEP * (row - 1)

    def Step(self, what):
        n = len(self.s.steps)
        picture = "%s/s%03d.png" % (self.work, n)
        afresh = "%s/s%03d_afresh.png" % (self.work, n)
        self.s.add("pause 2", "snapshot " + picture, "menu Window > Tile Horizontally", "pause 2",
                   "snapshot " + afresh)
        self.s.steps.append({"what": what, "picture": picture, "afresh": afresh})

    def Type(self):
        column = self.rng.choice(["x", "y", "z", "n"])
        self.s.click(*self.Cell(column, self.rng.randint(1, 14)))
        value = self.rng.choice(["0", "-1.5", "42", "1e3", "7.25", "", "3"])
        if value:
            self.s.add("type " + value)
        else:
            self.s.add("key delete")
        self.s.add("key return")
        self.Step("type")

    def Paste(self):
        column = self.rng.choice(["x", "y", "n"])
        self.s.click(*self.Cell(column, self.rng.randint(1, 14)))
        self.s.add("key c cmd")
        self.s.click(*self.Cell(self.rng.choice(["x", "y", "z"]), self.rng.randint(1, 14)))
        self.s.add("key v cmd")
        self.s.add("pause 5")
        self.Step("paste")

    def Inclusion(self):
        if self.criteria_on:
            # Rows left out by hand take over from the active criteria,
            # which the program asks about first.
            self.excluded = self.rng.randint(1, 14)
            self.s.click(SHEET_ROW_LABEL_H, self.Cell("x", self.excluded)[1])
            self.s.add("menu Data > Exclude Rows")
            self.s.add("button OK")
            self.criteria_on = False
        elif self.excluded is None:
            self.excluded = self.rng.randint(1, 14)
            self.s.click(SHEET_ROW_LABEL_H, self.Cell("x", self.excluded)[1])
            self.s.add("menu Data > Exclude Rows")
        else:
            self.s.click(SHEET_ROW_LABEL_H, self.Cell("x", self.excluded)[1])
            self.s.add("menu Data > Include Rows")
            self.excluded = None
        self.Step("inclusion")

    def Criteria(self):
        if self.criteria_on:
            self.s.add("pick All Rows")
            self.s.click(*SHEET_CRITERIA_POPUP)
        else:
            self.s.add("menu Data > New Criteria...")
            self.s.click(*CRITERIA_TEXT)
            self.s.add("type " + self.rng.choice(["x < 7", "y > 4", "n <> 3", "t >= 10"]))
            self.s.add("button Make Active")
            self.s.add("pause 5")
        # A criteria replaces rows left out by hand.
        self.excluded = None
        self.criteria_on = not self.criteria_on
        self.Step("criteria")

    def Sort(self):
        self.s.add("menu Data > Sort...")
        self.s.add("pause 5")
        self.s.click(*SORT_FIRST_VARIABLE)
        self.s.add("button Add >>")
        self.s.add("button Sort")
        self.s.add("pause 10")
        self.excluded = None
        self.Step("sort")

    def TypeChange(self):
        self.s.add("pick " + ("Text" if self.category else "Category"))
        self.s.click(SHEET_COLUMN_H["g"], SHEET_TYPE_V)
        self.s.add("pause 5")
        self.category = not self.category
        self.Step("type change")

    def Undo(self):
        self.s.add("key z cmd")
        self.s.add("pause 5")
        # What Undo takes back is the program's to say; the walk no longer
        # knows which rows are left out or what the column's type is.
        self.excluded, self.unsure, self.criteria_on = None, True, None
        self.Step("undo")

    def Generate(self):
        self.s.add("button OK", "menu Window > Tile Horizontally", "pause 5")
        self.Step("start")
        self.unsure = False
        for _ in range(self.count):
            choices = ["type", "type", "paste", "criteria", "undo", "undo"]
            if self.criteria_on is not None:
                choices += ["inclusion"]
            if not self.unsure:
                choices += ["sort", "type change"]
            what = self.rng.choice(choices)
            {"type": self.Type, "paste": self.Paste, "inclusion": self.Inclusion, "criteria": self.Criteria,
             "sort": self.Sort, "type change": self.TypeChange, "undo": self.Undo}[what]()
        self.s.add("menu File > Quit", "button Don't Save", "button Don't Save")
        return self.s


def BoxDiffers(a, b, box):
    """None when two photographs agree inside BOX, else how much differs:
    ImageMagick's count of pixels when it is at hand (quick), else the
    rows this driver finds different."""
    if SameFile(a, b):
        return None
    left, top, right, bottom = box
    if shutil.which("compare"):
        done = subprocess.run(["compare", "-metric", "AE", "-extract",
                               "%dx%d+%d+%d" % (right - left, bottom - top, left, top), a, b, "null:"],
                              capture_output=True, text=True)
        count = done.stderr.strip().split(" ")[0]
        return None if count == "0" else count + " pixels"
    _, _, ra, ca = ReadPng(a)
    _, _, rb, cb = ReadPng(b)
    rows = sum(1 for y in range(top, bottom) if ra[y][left * ca:right * ca] != rb[y][left * cb:right * cb])
    return "%d rows" % rows if rows else None


def SheetFaults(steps):
    """Each step's screen against the sheet drawn afresh, inside the
    sheet's box."""
    faults = []
    left, top, right, bottom = SHEET_BOX
    for k, st in enumerate(steps):
        if not (os.path.isfile(st["picture"]) and os.path.isfile(st["afresh"])):
            faults.append("step %d (%s): no photograph" % (k, st["what"]))
            break
        differ = BoxDiffers(st["picture"], st["afresh"], SHEET_BOX)
        if differ:
            faults.append("step %d (%s): %s of the sheet differ from the sheet drawn afresh"
                          % (k, st["what"], differ))
    return faults


def WalkSheet(args, rng_seed, index):
    rng = random.Random("sheet %d/%d" % (rng_seed, index))
    run_dir = os.path.join(args.work, "walk-%d" % index)
    walk = SheetWalk(rng, args.steps, run_dir)
    script = walk.Generate()
    status, out, err = Run(ProgramFolder(args.exe, args.work, None), run_dir, script.text(), [DATA])
    faults, lost = Outcome(status, err, script)
    faults += SheetFaults(script.steps)
    if lost and not faults:
        return "sheet", script, run_dir, out, [], lost
    return "sheet", script, run_dir, out, faults + ([lost] if lost else []), None


def Main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--mode", choices=["views", "sheet"], required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sequences", type=int, default=0,
                        help="walks to take (one per kind when 0)")
    parser.add_argument("--steps", type=int, default=8)
    parser.add_argument("--kinds", default="", help="the kinds to walk, by name (all when empty)")
    parser.add_argument("--keep", action="store_true", help="keep the runs' folders")
    args = parser.parse_args()
    args.exe = os.path.abspath(args.exe)
    args.work = os.path.abspath(args.work)
    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    failed_dir = os.path.join(args.work, "failed")

    if args.mode == "views":
        kinds = [k for k in KINDS if not args.kinds or k.name in args.kinds.split(",")]
        boxes, probe_faults = {}, []
        for kind in kinds:
            box, fault = Probe(args.exe, args.work, kind)
            if fault:
                probe_faults.append(fault)
            else:
                boxes[kind.name] = box
        walkable = [k for k in kinds if k.name in boxes]
        count = args.sequences or len(walkable)
        take = lambda i: WalkViews(args, args.seed, i, walkable, boxes)
    else:
        probe_faults, walkable = [], [None]
        count = args.sequences or 1
        take = lambda i: WalkSheet(args, args.seed, i)

    failures, steps_walked, changed, lost_walks = list(probe_faults), 0, {}, []
    for fault in probe_faults:
        print("FAIL probe: " + fault)
    for i in range(count if walkable else 0):
        name, script, run_dir, out, faults, lost = take(i)
        if lost:
            os.makedirs(failed_dir, exist_ok=True)
            kept = os.path.join(failed_dir, "lost-%d.script" % i)
            with open(kept, "w") as f:
                f.write(script.text())
            lost_walks.append(i)
            print("LOST walk %d (seed %d, %s) after %d steps: %s; script %s" % (i, args.seed, name,
                                                                              len(script.steps), lost, kept))
        steps_walked += len(script.steps)
        pictures = [st["picture"] for st in script.steps]
        for k in range(1, len(script.steps)):
            what = script.steps[k]["what"]
            moved = os.path.isfile(pictures[k]) and not SameFile(pictures[k], pictures[k - 1])
            seen, total = changed.get(what, (0, 0))
            changed[what] = (seen + moved, total + 1)
        if faults:
            os.makedirs(failed_dir, exist_ok=True)
            kept = os.path.join(failed_dir, "walk-%d.script" % i)
            with open(kept, "w") as f:
                f.write(script.text())
            failures.append((i, name, faults))
            print("FAIL walk %d (seed %d, %s), script %s" % (i, args.seed, name, kept))
            for fault in faults:
                print("  " + fault)
        elif not args.keep:
            shutil.rmtree(run_dir, ignore_errors=True)
    print("walked %d sequences, %d steps (seed %d, mode %s)" % (count if walkable else 0, steps_walked,
                                                                args.seed, args.mode))
    print("steps that changed the picture: " +
          ", ".join("%s %d/%d" % (w, c[0], c[1]) for w, c in sorted(changed.items())))
    print("%d failed, %d lost their way" % (len(failures), len(lost_walks)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(Main())
