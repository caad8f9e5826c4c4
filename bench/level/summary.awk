# The figures of a run's progress file (steps.txt), each beside its goal: the items named by
# "note item NAME GOAL LABEL..." in their order, each from its "report frames:spans:NAME" line. GOAL is the
# most share of one core a standing screen may cost, or "-" for an action (60 frames a second, a median
# frame under 4 ms, a 99th percentile under 8 ms of processor time). Lines begin with `who` ("player").
BEGIN { if (who == "") who = "player"; }

function field(line, name,   i, n, kv) {
  n = split(line, kv, " ");
  for (i = 1; i <= n; ++i) if (index(kv[i], name "=") == 1) return substr(kv[i], length(name) + 2);
  return "";
}
/^note item / {
  name = $3; goal[name] = $4; text = $5;
  for (i = 6; i <= NF; ++i) text = text " " $i;
  what[name] = text; order[++items] = name;
  next;
}
/^report frames:spans:/ { name = substr($2, 14); line[name] = $0; next; }
END {
  for (k = 1; k <= items; ++k) {
    name = order[k];
    if (!(name in line)) { printf who ":   %s: not measured\n", what[name]; continue; }
    l = line[name];
    share = field(l, "cpu") + 0; fps = field(l, "fps") + 0;
    med = field(l, "median") + 0; p99 = field(l, "p99") + 0;
    cmed = field(l, "cpumedian") + 0; cp99 = field(l, "cpup99") + 0;
    still = goal[name] != "-";
    frames = field(l, "frames") + 0;
    if (still) {
      # A screen that stands still is judged by what it costs; one whose picture does not change
      # need not draw a frame at all.
      printf who ":   %s, standing still %.1f s: %.1f%% of one core (goal under %s%%)%s\n", what[name], field(l, "ms") / 1000,
             share, goal[name], share < goal[name] ? "" : " -- over the goal";
      if (frames == 0) { printf who ":     no frame drawn: nothing changed\n"; continue; }
      printf who ":     %d frames, %.1f a second; frame median / 99th percentile %.2f / %.2f ms real, %.2f / %.2f ms processor; %s%% of the tiles drawn again\n",
             frames, fps, med, p99, cmed, cp99, field(l, "redrawn");
      continue;
    }
    over = fps < 59.5 || med >= 4 || cp99 >= 8;
    printf who ":   %s, %s times over %.1f s: %.1f%% of one core\n", what[name], field(l, "spans"), field(l, "ms") / 1000, share;
    printf who ":     %d frames, %.1f a second (goal 60); frame median / 99th percentile %.2f / %.2f ms real (goal median under 4), %.2f / %.2f ms processor (goal 99th under 8); %s%% of the tiles drawn again%s\n",
           frames, fps, med, p99, cmed, cp99, field(l, "redrawn"), over ? " -- over the goal" : "";
  }
}
