"""The level description files of the demo levels and the string-table rows their texts need.

Every file is written without a final line feed: read from disk, a trailing line feed would make an
extra empty room, tutorial step or dialog step."""
import os
from xml.sax.saxutils import escape

import paint as P
from layout import LEVEL1, LEVEL2



def objects_cfg(table):
    out = []
    for o in table.values():
        flags = "Location=%s" % o.room
        if o.keep:
            flags += ",HideByClick=0"
        out += [o.name, "%d,%d,%g" % (o.x, o.y, o.angle), o.sprite, "%g,1" % o.scale, o.actions, flags, "-"]
    return "\n".join(out)


FOUND = "audio/sfx/found.ogg"
DONE = "audio/sfx/task_done.ogg"


def finds_of(table, room=None):
    """The find tasks of a level in the order their first objects come, each once."""
    tasks = []
    for o in table.values():
        if o.role == "find" and (room is None or o.room == room):
            task = o.actions.split("=")[1]
            if task not in tasks:
                tasks.append(task)
    return tasks


def find_task(task, refs, groups):
    """A plain find task: a group (several objects) counts down and plays the finishing sound."""
    header = task + (",ShowItemCount=1" if task in groups else "")
    return (header, refs, "", FOUND, DONE if task in groups else "")


# (header, refs, keyword line, click sound, execution sound). Every find is a plain task (an empty
# keyword line) that its objects finish, playing the finishing sound. The desk's finds stay hidden until the
# lamp is lit, and the lamp waits for the butler's clue; the closing conversation and a last
# notice come before the level ends.
HALL_FINDS = [t for t in finds_of(LEVEL1, "hall") if t != "FindCoins"]
DESK_FINDS = [t for t in finds_of(LEVEL1, "desk") if t != "FindKey"]
LEVEL1_GROUPS = {"FindCoins", "FindChess", "FindFeathers"}

LEVEL1_TASKS = [
    ("StartIntro,Interface=0", "", "StartGame:Intro", "", ""),
    ("AfterIntro,Interface=0", "StartIntro", "", "", ""),
    ("DarkDesk,Interface=0", "", "SetDarkness:desk=1", "", ""),
    ("HideCoin3,Interface=0", "", "SetUnvisible:coin3", "", ""),
    ("HideBug,Interface=0", "", "SetUnvisible:bug1", "", ""),
    ("HideKey,Interface=0", "", "SetUnvisible:key", "", ""),
    ("HideRing,Interface=0", "", "SetUnvisible:ring", "", ""),
    ("HideStamp,Interface=0", "", "SetUnvisible:stamp", "", ""),
    ("TutStart,Interface=0", "AfterIntro", "ShowTutorial:levels/level1/tut_start.txt", "", ""),
    ("TalkButler", "AfterIntro", "StartDialog:levels/level1/butler.xml", "", ""),
    find_task("FindCoins", "AfterIntro", LEVEL1_GROUPS),
    ("TutCoins,Interface=0", "TutStart", "ShowTutorial:levels/level1/tut_coins.txt", "", ""),
] + [find_task(t, "AfterIntro", LEVEL1_GROUPS) for t in HALL_FINDS] + [
    ("GoDesk", "AfterIntro", "SwitchPlace:desk", "", ""),
    ("LightDesk", "TalkButler", "SetDarkness:desk=0", "audio/sfx/switch.ogg", ""),
    ("ShowKey,Interface=0", "LightDesk", "SetVisible:key", "", ""),
    ("ShowRing,Interface=0", "LightDesk", "SetVisible:ring", "", ""),
    ("ShowStamp,Interface=0", "LightDesk", "SetVisible:stamp", "", ""),
    ("FindKey", "LightDesk", "AddInventory:key,locations/level1/key_icon.png", "audio/sfx/pickup.ogg", ""),
] + [find_task(t, "LightDesk", LEVEL1_GROUPS) for t in DESK_FINDS] + [
    ("LeaveDesk", "AfterIntro", "SwitchRoom:hall", "", ""),
    ("OpenChest", "FindKey", "UseInventory:key", "audio/sfx/unlock.ogg", ""),
    ("OpenLid,Interface=0", "OpenChest", "PlayAnim:chestlid=Open", "", "audio/sfx/creak.ogg"),
    ("ShowCoin3,Interface=0", "OpenLid", "SetVisible:coin3", "", ""),
    ("AllFound,Interface=0", ",".join(finds_of(LEVEL1) + ["OpenChest"]), "", "", ""),
    ("PhotoTalk,Interface=0", "AllFound", "StartDialog:levels/level1/photo.cfg", "", ""),
    ("ToCamera,Interface=0", "PhotoTalk", "SwitchInterface:Camera", "", ""),
    ("PhotoPainting", "ToCamera", "Shot:painting", "", DONE),
    ("TutPhoto,Interface=0", "PhotoPainting", "ShowTutorial:levels/level1/tut_photo.txt", "", ""),
    # A step between the tutorial step and the mode switch: a switch that is merely armed already
    # empties the film, so it must not be armed while the step shows the photograph's check mark.
    ("PhotoSeen,Interface=0", "TutPhoto", "", "", ""),
    ("ToBugs,Interface=0", "PhotoSeen", "SwitchInterface:Bugs", "", ""),
    ("TrigBugVase", "ToBugs", "ShowBug:bug1", "audio/sfx/bug.ogg", ""),
    ("TutBug,Interface=0", "TrigBugVase", "ShowTutorial:levels/level1/tut_bug.txt", "", ""),
    ("BugSeen,Interface=0", "TutBug", "", "", ""),
    ("ToTask,Interface=0", "BugSeen", "SwitchInterface:Task", "", ""),
    ("GiveButlerClick,Interface=0", "ToTask", "SetTrigMClick:butler=ThankButler", "", ""),
    ("ThankButler", "GiveButlerClick", "StartDialog:levels/level1/thanks.cfg", "", ""),
    # The bell rings again and again, but only once the list is done: a hint during the hunt picks
    # the first armed task in the room with something to click, and must not lead to the bell.
    ("RingBell,Interface=0", "AllFound", "Use:3000", "", "audio/sfx/bell.ogg"),
    ("HallDone,Interface=0", "ThankButler", "StartDialog:levels/level1/end.cfg", "", ""),
    ("Finish,Interface=0", "HallDone", "QuitLevel:level2", "", ""),
]

LODGE_FINDS = [t for t in finds_of(LEVEL2, "lodge") if t != "FindJournal"]
BENCH_FINDS = [t for t in finds_of(LEVEL2, "bench") if t not in ("FindCrowbar", "FindSeeds")]
LEVEL2_GROUPS = {"FindSeeds", "FindCones"}

LEVEL2_TASKS = [
    ("StartIntro,Interface=0", "", "", "", ""),
    ("Next,Interface=0", "StartIntro", "", "", ""),
    ("HideJournal,Interface=0", "", "SetUnvisible:journal", "", ""),
    ("HideCrateOpen,Interface=0", "", "SetUnvisible:crate_open", "", ""),
    ("Arrival,Interface=0", "Next", "StartDialog:levels/level2/arrival.cfg", "", ""),
] + [find_task(t, "Arrival", LEVEL2_GROUPS) for t in LODGE_FINDS] + [
    ("GoBench", "Arrival", "SwitchPlace:bench", "", ""),
] + [find_task(t, "Arrival", LEVEL2_GROUPS) for t in BENCH_FINDS] + [
    ("FindCrowbar", "Arrival", "AddInventory:crowbar,locations/level2/crowbar_icon.png", "audio/sfx/pickup.ogg", ""),
    ("LeaveBench", "Arrival", "SwitchRoom:lodge", "", ""),
    ("OpenCrate", "FindCrowbar", "UseInventory:crowbar", "audio/sfx/creak.ogg", ""),
    ("ShowCrateOpen,Interface=0", "OpenCrate", "SetVisible:crate_open", "", ""),
    ("ShowJournal,Interface=0", "OpenCrate", "SetVisible:journal", "", ""),
    ("FindJournal", "ShowJournal", "", FOUND, DONE),
    ("LodgeDone,Interface=0", ",".join(finds_of(LEVEL2)), "StartDialog:levels/level2/end.cfg", "", ""),
    ("End,Interface=0", "LodgeDone", "QuitLevel", "", ""),
]


def logic_cfg(tasks):
    out = []
    for header, refs, keyword, click, execute in tasks:
        out += [header, refs, keyword, click, execute, "-"]
    return "\n".join(out)


def room_records(rooms):
    out = []
    for name, picture, back, music, ambience in rooms:
        out += [name, picture, back, music, ambience, "-"]
    return "\n".join(out)


# A dialog file starts every sound it names while it is read, so only the first page or step
# carries a voice; the others would speak over it. Their lines are recorded all the same.
BUTLER_XML = """<dialog>
<page nextX="640" nextY="600">
<phrase x="470" y="250" w="400" h="130" id="level1_butler1" textprior="1" sound="audio/voice/level1_butler1.ogg">
<obj x="0" y="0" img="imagesdialog/parchment.png"/>
<obj x="-330" y="80" img="locations/level1/portrait_butler.png"/>
</phrase>
</page>
<page nextX="640" nextY="600">
<phrase x="470" y="250" w="400" h="130" id="level1_butler2" textprior="1">
<obj x="0" y="0" img="imagesdialog/parchment.png"/>
<obj x="-330" y="80" img="locations/level1/portrait_butler.png"/>
</phrase>
</page>
</dialog>"""

BUTLER = "locations/level1/portrait_butler.png"
PLAYER = "locations/level1/portrait_player.png"
NARRATOR = "imagesdialog/narrator.png"


def text_dialog(steps):
    """The text form: per step an upper and a lower speech (label, side, portrait), then a separator.
    Only the first step speaks aloud: every sound of the file starts as it is read."""
    out = []
    for k, (upper, lower) in enumerate(steps):
        for n, speech in enumerate((upper, lower)):
            if not speech:
                out.append("")
                continue
            label, side, portrait = speech
            line = "%s;%d;%s" % (label, side, portrait)
            if k == 0 and n == 0 and label in VOICES:
                line += ";-;audio/voice/%s.ogg" % label
            out.append(line)
        out.append("---")
    return "\n".join(out)


DIALOGS = {
    "levels/level1/photo.cfg": [(("level1_photo1", 1, BUTLER), ("level1_photo2", 0, PLAYER))],
    "levels/level1/thanks.cfg": [(("level1_thanks1", 1, BUTLER), ("level1_thanks2", 0, PLAYER))],
    "levels/level1/end.cfg": [(("level1_end", 0, NARRATOR), None)],
    "levels/level2/arrival.cfg": [(("level2_arrival1", 0, NARRATOR), ("level2_arrival2", 0, PLAYER))],
    "levels/level2/end.cfg": [(("level2_end1", 0, NARRATOR), ("level2_end2", 0, PLAYER))],
    "levels/dialogs/dialog_hint.cfg": [(("hint_none", 0, NARRATOR), None)],
    "levels/dialogs/dialog_calling.cfg": [(("hint_calling", 0, NARRATOR), None)],
    "levels/dialogs/dialog_phone.cfg": [(("hint_phone", 0, NARRATOR), None)],
}

# label -> text; the voice lines are spoken from the same texts.
STRINGS = [
    ("tut_start", "Do you want tutorial hints?"),
    ("tut_coins", "Click the coin the arrow shows."),
    ("tut_photo", "Photo taken."),
    ("tut_bug", "You found the bug!"),
    ("introtext0", "Autumn, 1889. A letter with no signature has called you to Marrow Hall, "
                   "the old house at the edge of the moor."),
    ("introtext1", "Its owner vanished a week ago. Only the butler remains, polishing silver "
                   "that nobody will use."),
    ("introtext2", "Someone is listening behind the walls. Find what was hidden, and who hid it."),
    ("level1_TalkButler", "Talk to the butler"),
    ("level1_FindCoins", "Coins"),
    ("level1_FindWatch", "Pocket watch"),
    ("level1_FindMagnifier", "Magnifier"),
    ("level1_FindEyeglasses", "Spectacles"),
    ("level1_FindChess", "Chess pieces"),
    ("level1_FindPipe", "Pipe"),
    ("level1_FindTeacup", "Teacup"),
    ("level1_FindHorseshoe", "Horseshoe"),
    ("level1_FindScissors", "Scissors"),
    ("level1_FindShell", "Seashell"),
    ("level1_FindFeathers", "Feathers"),
    ("level1_FindCandle", "Candle"),
    ("level1_LightDesk", "Desk lamp"),
    ("level1_FindKey", "Key"),
    ("level1_FindRing", "Signet ring"),
    ("level1_FindStamp", "Stamp"),
    ("level1_OpenChest", "Open the chest"),
    ("level1_ThankButler", "Report to the butler"),
    ("level1_key", "Old key"),
    ("level1_butler1", "Good evening. The master hid his things all over this hall before he vanished. "
                       "Your notebook lists them: find them all."),
    ("level1_butler2", "His key is in the desk, but the desk lamp has gone out: light it first. "
                       "The key opens the old chest on the rug."),
    ("level1_photo1", "Everything on the list! He always said the landscape painting saw everything. "
                      "Would you photograph it?"),
    ("level1_photo2", "The landscape over the armchair. I will take its picture."),
    ("level1_thanks1", "You found the listening device in the vase? Then someone in this house is spying."),
    ("level1_thanks2", "Whoever it is, they will not hear much more. Where does the porch door lead?"),
    ("level1_end", "The hall has given up its secrets. The porch door opens on the garden path, "
                   "and the lodge beyond it."),
    ("level2_FindSeeds", "Seed packets"),
    ("level2_FindTrowel", "Trowel"),
    ("level2_FindGloves", "Gloves"),
    ("level2_FindNest", "Bird's nest"),
    ("level2_FindCones", "Pine cones"),
    ("level2_FindApple", "Apple"),
    ("level2_FindOilCan", "Oil can"),
    ("level2_FindSecateurs", "Secateurs"),
    ("level2_FindTwine", "Twine"),
    ("level2_FindCrowbar", "Crowbar"),
    ("level2_OpenCrate", "Open the crate"),
    ("level2_FindJournal", "Journal"),
    ("level2_crowbar", "Crowbar"),
    ("level2_arrival1", "The gardener's lodge. The master came here on the night he vanished."),
    ("level2_arrival2", "His tools are on the bench, and that crate is nailed shut. Something here must pry it open."),
    ("level2_end1", "The journal's last page: they listen in the walls, so I have gone where they cannot follow."),
    ("level2_end2", "Then he left of his own accord. Here the demo ends: thank you for playing."),
    ("hint_none", "Nothing more in plain sight here. Look closer where something sparkles, or look elsewhere."),
    ("hint_calling", "Someone is calling you."),
    ("hint_phone", "The line is quiet now."),
]

VOICES = {
    "level1_butler1": "butler",
    "level1_butler2": "butler",
    "level1_photo1": "butler",
    "level1_thanks1": "butler",
    "level1_thanks2": "player",
    "level1_end": "narrator",
    "level2_arrival1": "narrator",
    "level2_end1": "narrator",
    "hint_none": "narrator",
}

# Rows of assets/strings.xml that the levels own; the generator replaces them, the rest stays.
LEVEL_LABELS = ("tut_", "introtext", "level1_", "level2_", "hint_")


def row(label, text):
    return ('<Row><Cell><Data ss:Type="String">%s</Data></Cell><Cell><Data ss:Type="String">%s</Data></Cell></Row>'
            % (escape(label), escape(text)))


def merge_strings():
    path = os.path.join(P.ASSETS, "strings.xml")
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    kept = [line for line in lines if not any(('String">' + p) in line.split("</Data>")[0] for p in LEVEL_LABELS)
            or not line.startswith("<Row>")]
    end = kept.index("</Table></Worksheet></Workbook>")
    kept[end:end] = [row(label, text) for label, text in STRINGS]
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(kept))


def build():
    P.write_text("levels/level1/level.cfg", room_records([
        ("hall", "locations/level1/hall.jpg", "", "audio/snd_tracks/hall.ogg", "audio/sfx/amb_clock.ogg"),
        ("desk", "locations/level1/desk.jpg", "hall", "", ""),
    ]))
    P.write_text("levels/level1/objects.cfg", objects_cfg(LEVEL1))
    P.write_text("levels/level1/logic.cfg", logic_cfg(LEVEL1_TASKS))
    P.write_text("levels/level1/tut_start.txt", "NONE,tut_start,422,300")
    # The arrow picture points down, so it needs no turn: it hovers just above the first coin.
    coin = LEVEL1["coin1"]
    P.write_text("levels/level1/tut_coins.txt", "TYPE_CLICK_OBJ=coin1,tut_coins,422,200,%d,%d" % (coin.x, coin.y - 58))
    P.write_text("levels/level1/tut_photo.txt", "TYPE_TIME=2500,tut_photo,422,200")
    P.write_text("levels/level1/tut_bug.txt", "TYPE_TIME=2500,tut_bug,422,200")
    P.write_text("levels/level1/butler.xml", BUTLER_XML)
    for rel, steps in DIALOGS.items():
        P.write_text(rel, text_dialog(steps))
    P.write_text("levels/level2/level.cfg", room_records([
        ("lodge", "locations/level2/lodge.jpg", "", "audio/snd_tracks/lodge.ogg", ""),
        ("bench", "locations/level2/bench.jpg", "lodge", "", ""),
    ]))
    P.write_text("levels/level2/objects.cfg", objects_cfg(LEVEL2))
    P.write_text("levels/level2/logic.cfg", logic_cfg(LEVEL2_TASKS))
    merge_strings()


def check(level):
    """Reads a level back the way the game's readers do and names every reference that points nowhere."""
    def lines(rel):
        with open(os.path.join(P.ASSETS, rel), encoding="utf-8") as f:
            text = f.read()
        if text.endswith("\n"):
            problems.append("%s ends with a line feed" % rel)
        return text.split("\n")

    def exists(rel, what):
        if rel and not os.path.exists(os.path.join(P.ASSETS, rel)):
            problems.append("%s: %s %s is missing" % (level, what, rel))

    problems = []
    rooms = lines("levels/%s/level.cfg" % level)
    if len(rooms) % 6:
        problems.append("level.cfg: %d lines, not whole records of six" % len(rooms))
    room_names = rooms[0::6]
    for k in range(0, len(rooms), 6):
        exists(rooms[k + 1], "background")
        if rooms[k + 2] and rooms[k + 2] not in room_names:
            problems.append("room %s: back location %s is no room" % (rooms[k], rooms[k + 2]))
        exists(rooms[k + 3], "music")
        exists(rooms[k + 4], "ambience")
    tasks = lines("levels/%s/logic.cfg" % level)
    if len(tasks) % 6:
        problems.append("logic.cfg: %d lines, not whole records of six" % len(tasks))
    task_names = [t.split(",")[0] for t in tasks[0::6]]
    for k in range(0, len(tasks), 6):
        for ref in filter(None, tasks[k + 1].split(",")):
            if ref not in task_names:
                problems.append("task %s: reference %s is no task" % (task_names[k // 6], ref))
        keyword, _, arg = tasks[k + 2].partition(":")
        if keyword in ("ShowTutorial", "StartDialog"):
            exists(arg, keyword)
        if keyword == "AddInventory":
            exists(arg.split(",")[1], "item image")
        if keyword == "SetTrigMClick" and arg.split("=")[1] not in task_names:
            problems.append("SetTrigMClick %s names no task" % arg)
        exists(tasks[k + 3], "click sound")
        exists(tasks[k + 4], "execution sound")
    objects = lines("levels/%s/objects.cfg" % level)
    if len(objects) % 7:
        problems.append("objects.cfg: %d lines, not whole records of seven" % len(objects))
    for k in range(0, len(objects), 7):
        sprite = objects[k + 2]
        if sprite and sprite.split(".", 1)[1] not in ("png", "xml", "lua"):
            problems.append("object %s: sprite %s has no usable extension" % (objects[k], sprite))
        exists(sprite, "sprite")
        for piece in filter(None, objects[k + 4].split(",")):
            for name in piece.split("=")[1].split("-"):
                if name not in task_names:
                    problems.append("object %s: action %s is no task" % (objects[k], name))
        flags = dict(p.split("=") for p in objects[k + 5].split(",") if "=" in p)
        if flags.get("Location") not in room_names:
            problems.append("object %s: location %s is no room" % (objects[k], flags.get("Location")))
    for rel in os.listdir(os.path.join(P.ASSETS, "levels", level)):
        path = "levels/%s/%s" % (level, rel)
        if rel.endswith(".txt"):
            fields = lines(path)[-1].split(",")
            if len(fields) < 4:
                problems.append("%s: fewer than four fields" % path)
        if rel.endswith(".xml"):
            import xml.dom.minidom
            doc = xml.dom.minidom.parse(os.path.join(P.ASSETS, path))
            for tag, attr in (("phrase", "sound"), ("obj", "img")):
                for node in doc.getElementsByTagName(tag):
                    exists(node.getAttribute(attr), "dialog file")
        if rel.endswith(".cfg") and rel not in ("level.cfg", "logic.cfg", "objects.cfg"):
            for line in lines(path):
                parts = [p for p in line.split(";") if p]
                for part in parts[2:]:
                    if part != "-":
                        exists(part, "dialog file")
    return problems


if __name__ == "__main__":
    build()
    found = check("level1") + check("level2")
    for p in found:
        print("levels: " + p)
    raise SystemExit(1 if found else 0)
