#!/usr/bin/python3
# Reads the results view of a running window through AT-SPI, as a screen reader does, and
# prints what it found, one line a check, for results_atspi_test.sh to compare:
#   results_atspi.py tables   the files' table and the damaged frames' list, row by row
#   results_atspi.py stop     presses "Остановить" once it can be pressed, then the table
#   results_atspi.py english  the window in English: every element's name, description and
#                             text, and every table's titles and cells, that hold a Cyrillic
#                             letter (none), once the table holds both files
# Waits up to 30 seconds for the window and for what it looks for.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, name, role, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.get_role() == role and node.get_name() == name:
            return node
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), name, role, depth + 1)
            if found is not None:
                return found
    except gi.repository.GLib.Error:
        return None
    return None


def window():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "DV quorvel":
            return app
    return None


def wait_for(what, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        time.sleep(0.1)
    sys.exit("not found in %d s" % seconds)


def element(name, role):
    return wait_for(lambda: find(window(), name, role))


def rows(table):
    result = []
    for r in range(Atspi.Table.get_n_rows(table)):
        row = []
        for c in range(Atspi.Table.get_n_columns(table)):
            cell = Atspi.Table.get_accessible_at(table, r, c)
            row.append(cell.get_name() if cell is not None else "")
        result.append(row)
    return result


def print_rows(title, table):
    for row in rows(table):
        print(title + "|" + "|".join(row))


def tables():
    files = element("Файлы проверок", Atspi.Role.TABLE)
    wait_for(lambda: len(rows(files)) == 3 and "без ошибок" in rows(files)[2])
    print_rows("files", files)
    frames = element("Повреждённые кадры", Atspi.Role.TABLE)
    wait_for(lambda: len(rows(frames)) == 2)
    print_rows("frames", frames)


def stop():
    button = element("Остановить", Atspi.Role.PUSH_BUTTON)
    wait_for(lambda: button.get_state_set().contains(Atspi.StateType.SENSITIVE))
    Atspi.Action.do_action(button, 0)
    files = element("Файлы проверок", Atspi.Role.TABLE)
    wait_for(lambda: "остановлена" in rows(files)[0][0])
    print_rows("files", files)


def texts(node, depth=0):
    """Every text a reader gets from `node` and below: names, descriptions, texts, and the
    tables' column titles and cells."""
    if node is None or depth > 40:
        return
    try:
        yield node.get_name() or ""
        yield node.get_description() or ""
        interfaces = node.get_interfaces()
        if "Text" in interfaces:
            yield Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        if "Table" in interfaces:
            for c in range(Atspi.Table.get_n_columns(node)):
                yield Atspi.Table.get_column_description(node, c) or ""
            for row in rows(node):
                yield from row
        for i in range(node.get_child_count()):
            yield from texts(node.get_child_at_index(i), depth + 1)
    except gi.repository.GLib.Error:
        return


def cyrillic(text):
    return any("\u0400" <= letter <= "\u04ff" for letter in text)


def english():
    files = element("Files of the checks", Atspi.Role.TABLE)
    wait_for(lambda: len(rows(files)) == 3 and "no errors" in rows(files)[2])
    wait_for(lambda: len(rows(element("Damaged frames", Atspi.Role.TABLE))) == 2)
    print_rows("files", files)
    # The language box names each language in itself: "Русский" is Russian's name in English
    # too.
    seen = [text for text in texts(window()) if cyrillic(text) and text != "Русский"]
    for text in seen:
        print("cyrillic|" + text)
    read = sorted(set(text for text in texts(window()) if text))
    print("texts read|%d|%s" % (len(read), "|".join(read)))


{"tables": tables, "stop": stop, "english": english}[sys.argv[1]]()
