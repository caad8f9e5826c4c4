-- Differential test of the interpreter: generates random programs in the part of the language
-- that our dialect and Lua 5.1 share, runs each under mg-lua and under the reference lua5.1, and
-- reports every program whose output differs. Runs under lua5.1.
--
--   lua5.1 difftest.lua --mg PATH [--ref lua5.1] (--seeds FIRST-LAST | --time SECONDS)
--                       [--keep DIR] [--work DIR]
--   lua5.1 difftest.lua --show SEED      prints the program of one seed
--
-- Differing programs are copied to the keep folder (default: the work folder) as
-- diff-<seed>.lua with the two outputs beside them. The exit status is 1 when any differed.
--
-- The generator keeps to constructs both sides agree on. Left out on purpose: "#", "%", "^"
-- (exclusive or here), "...", the bitwise operators and continue; io and os; pairs (order);
-- closures over for-loop control variables (one shared variable per loop here); locals of a
-- repeat body in its until test (out of scope here); holes in lists and a field "n" in them
-- (table.getn reads it); gsub with tables or %0, string.byte with ranges; more than 25
-- upvalues per function; arithmetic folded from constants alone (Lua 5.1 folds, and a folded
-- -0 can come out as 0).

-- ---- deterministic random numbers (Park-Miller), the same on every platform ----

local rng_state = 1

local function seed_rng(seed)
  rng_state = math.mod(math.floor(seed), 2147483646) + 1
end

local function rnd()
  rng_state = math.mod(rng_state * 16807, 2147483647)
  return rng_state
end

-- an integer in lo..hi
local function rand(lo, hi)
  return lo + math.mod(rnd(), hi - lo + 1)
end

local function chance(p)
  return math.mod(rnd(), 1000) < p * 1000
end

local function pick(list)
  return list[rand(1, table.getn(list))]
end

-- ---- program generator ----

local Gen = {}
Gen.__index = Gen

local MAX_UPVALUES = 25

local function new_generator()
  local g = setmetatable({}, Gen)
  g.lines = {}
  g.indent = 0
  g.counter = 0
  g.scopes = {}    -- stack of lists of variables
  g.funcs = {}     -- stack of function frames: { upvals = set, count = n, depth = scope depth }
  g.loop_depth = 0 -- loops enclosing the current statement within the current function
  g.frozen = {}    -- lists being iterated: no insert or remove on them
  return g
end

function Gen:emit(text)
  table.insert(self.lines, string.rep("  ", self.indent) .. text)
end

function Gen:name(prefix)
  self.counter = self.counter + 1
  return prefix .. self.counter
end

function Gen:open_scope()
  table.insert(self.scopes, {})
end

function Gen:close_scope()
  table.remove(self.scopes)
end

-- kinds: n number, s string, b boolean, x anything printable, t record {a n, b s, c x},
-- l list of numbers, f function, c counter closure, o object with methods, v vararg function
function Gen:declare(name, kind, info)
  local var = info or {}
  var.name = name
  var.kind = kind
  var.scope = table.getn(self.scopes)
  if var.global then var.scope = 0 end
  table.insert(self.scopes[table.getn(self.scopes)], var)
  return var
end

-- True when the current function may refer to var: every function it passes through on the
-- way out keeps it as an upvalue, within the budget.
function Gen:reachable(var)
  if var.global then return true end
  for i = 1, table.getn(self.funcs) do
    local frame = self.funcs[i]
    if var.scope <= frame.depth and not frame.upvals[var.name] and frame.count >= MAX_UPVALUES then
      return false
    end
  end
  return true
end

function Gen:use(var)
  if var.global then return var.name end
  for i = 1, table.getn(self.funcs) do
    local frame = self.funcs[i]
    if var.scope <= frame.depth and not frame.upvals[var.name] then
      frame.upvals[var.name] = true
      frame.count = frame.count + 1
    end
  end
  return var.name
end

function Gen:vars(kind, writable)
  local found = {}
  for i = 1, table.getn(self.scopes) do
    local scope = self.scopes[i]
    for j = 1, table.getn(scope) do
      local var = scope[j]
      if var.kind == kind and self:reachable(var) and not (writable and var.readonly) then
        table.insert(found, var)
      end
    end
  end
  return found
end

function Gen:pick_var(kind, writable)
  local found = self:vars(kind, writable)
  if table.getn(found) == 0 then return nil end
  return pick(found)
end

-- ---- expressions ----

local NUMBERS = { "0", "1", "2", "3", "5", "7", "10", "100", "1.5", "0.25", "2.5", "1e3" }
local NONZERO = { "1", "2", "3", "4", "8", "0.5", "10" }
local WORDS = { "a", "b", "ab", "ba", "x", "yes", "no", "Lua", "zz", "", "10", "2.5", "mid" }
local COMPARE = { "<", "<=", ">", ">=", "==", "~=" }

local function quote(s) return '"' .. s .. '"' end

function Gen:number_leaf()
  if chance(0.5) then
    local var = self:pick_var("n")
    if var then return self:use(var), false end
  end
  if chance(0.15) then return "-" .. pick(NONZERO), true end
  return pick(NUMBERS), true
end

-- A number expression that Lua 5.1 cannot fold to a constant.
function Gen:number_nonconst(depth)
  for _ = 1, 4 do
    local code, const = self:number(depth)
    if not const then return code end
  end
  local var = self:pick_var("n")
  if var then return self:use(var) end
  local rec = self:pick_var("t")
  if rec then return self:use(rec) .. ".a" end
  return "tonumber(" .. quote("4") .. ")"
end

-- Returns code and whether it is made of constants only.
function Gen:number(depth)
  if depth <= 0 or chance(0.25) then return self:number_leaf() end
  local d = depth - 1
  local r = rand(1, 17)
  if r <= 4 then
    local op = pick({ "+", "-", "*", "+", "-" })
    local a = self:number_nonconst(d)
    local b = self:number(d)
    if chance(0.5) then a, b = b, a end
    return "(" .. a .. " " .. op .. " " .. b .. ")", false
  elseif r == 5 then
    return "(" .. self:number_nonconst(d) .. " / " .. pick(NONZERO) .. ")", false
  elseif r == 6 then
    return "-(" .. self:number_nonconst(d) .. ")", false
  elseif r == 7 then
    -- the idiom c and a or b, with a never false
    local a, ca = self:number(d)
    local b, cb = self:number(d)
    local c, cc = self:any(d)
    return "(" .. c .. " and " .. a .. " or " .. b .. ")", ca and cb and cc
  elseif r == 8 then
    local a, ca = self:number(d)
    local b, cb = self:any(d)
    return "(" .. a .. " or " .. b .. ")", ca and cb
  elseif r == 9 then
    local s = self:string(d)
    return pick({ "string.len(" .. s .. ")", "(" .. s .. "):len()" }), false
  elseif r == 10 then
    local f = self:pick_var("f")
    if f and f.ret == "n" then return self:call(f, d), false end
    local o = self:pick_var("o")
    if o then
      if chance(0.5) then return self:use(o) .. ":get()", false end
      return self:use(o) .. ":add(" .. self:number(d) .. "):get()", false
    end
  elseif r == 11 then
    local c = self:pick_var("c")
    if c then return self:use(c) .. "(" .. self:number(d) .. ")", false end
  elseif r == 12 then
    local t = self:pick_var("t")
    if t then return self:use(t) .. pick({ ".a", '["a"]' }), false end
  elseif r == 13 then
    local l = self:pick_var("l")
    if l then
      if chance(0.4) then return "table.getn(" .. self:use(l) .. ")", false end
      return "(" .. self:use(l) .. "[" .. self:number(d) .. "] or " .. self:number(d) .. ")", false
    end
  elseif r == 14 then
    return "(" .. quote(pick({ "10", "2.5", "7" })) .. " + " .. self:number_nonconst(d) .. ")", false
  elseif r == 15 then
    local o = self:pick_var("o")
    if o then return self:use(o) .. ".v", false end
  elseif r == 16 then
    local v = self:pick_var("v")
    if v then return "(" .. self:vcall(v, d) .. ")", false end
  end
  return self:number_leaf()
end

function Gen:string_leaf()
  if chance(0.5) then
    local var = self:pick_var("s")
    if var then return self:use(var), false end
  end
  return quote(pick(WORDS)), true
end

function Gen:string(depth)
  if depth <= 0 or chance(0.25) then return self:string_leaf() end
  local d = depth - 1
  local r = rand(1, 16)
  if r <= 3 then
    local a = self:string(d)
    local b = chance(0.3) and self:number_nonconst(d) or self:string(d)
    if chance(0.3) then a, b = b, a end
    return "(" .. a .. " .. " .. b .. ")", false
  elseif r == 4 then
    return pick({ "string.upper", "string.lower" }) .. "(" .. self:string(d) .. ")", false
  elseif r == 5 then
    return "(" .. self:string(d) .. "):" .. pick({ "upper", "lower" }) .. "()", false
  elseif r == 6 then
    return "string.sub(" .. self:string(d) .. ", " .. pick({ "1", "2", "-2", "0" }) .. ", " ..
        pick({ "1", "2", "3", "-1" }) .. ")", false
  elseif r == 7 then
    return "string.rep(" .. self:string(d) .. ", " .. pick({ "0", "1", "2", "3" }) .. ")", false
  elseif r == 8 then
    return "tostring(" .. (chance(0.7) and self:number(d) or self:boolean(d)) .. ")", false
  elseif r == 9 then
    local a, ca = self:string(d)
    local b, cb = self:string(d)
    local c, cc = self:any(d)
    return "(" .. c .. " and " .. a .. " or " .. b .. ")", ca and cb and cc
  elseif r == 10 then
    local a, ca = self:string(d)
    local b, cb = self:any(d)
    return "(" .. a .. " or " .. b .. ")", ca and cb
  elseif r == 11 then
    local f = self:pick_var("f")
    if f and f.ret == "s" then return self:call(f, d), false end
    local o = self:pick_var("o")
    if o then return self:use(o) .. ":tag(" .. self:string(d) .. ")", false end
  elseif r == 12 then
    local t = self:pick_var("t")
    if t then return self:use(t) .. ".b", false end
  elseif r == 13 then
    return "string.format(" .. quote(pick({ "%s:%g", "[%s|%.2f]", "%s %5.1f" })) .. ", " ..
        self:string(d) .. ", " .. self:number(d) .. ")", false
  elseif r == 14 then
    local l = self:pick_var("l")
    if l then return "table.concat(" .. self:use(l) .. ", " .. quote(pick({ ",", "", "-" })) .. ")", false end
  elseif r == 15 then
    local v = self:pick_var("v")
    if v then return "second(" .. self:vcall(v, d) .. ")", false end
  elseif r == 16 then
    local s = self:string(d)
    return "(string.gsub(" .. s .. ", " .. quote(pick({ "a", "b", "x" })) .. ", " ..
        quote(pick({ "A", "", "yy" })) .. "))", false
  end
  return self:string_leaf()
end

function Gen:boolean(depth)
  if depth <= 0 or chance(0.2) then
    local var = chance(0.5) and self:pick_var("b")
    if var then return self:use(var), false end
    return pick({ "true", "false" }), true
  end
  local d = depth - 1
  local r = rand(1, 8)
  if r <= 2 then
    return "(" .. self:number(d) .. " " .. pick(COMPARE) .. " " .. self:number(d) .. ")", false
  elseif r == 3 then
    return "(" .. self:string(d) .. " " .. pick(COMPARE) .. " " .. self:string(d) .. ")", false
  elseif r == 4 then
    return "(" .. self:any(d) .. " " .. pick({ "==", "~=" }) .. " " .. self:any(d) .. ")", false
  elseif r == 5 then
    return "not " .. self:any_operand(d), false
  elseif r == 6 then
    return "(" .. self:boolean(d) .. " " .. pick({ "and", "or" }) .. " " .. self:boolean(d) .. ")", false
  elseif r == 7 then
    return "(not " .. self:boolean(d) .. ")", false
  end
  return "not not " .. self:any_operand(d), false
end

-- An operand for a prefix operator: a leaf or a parenthesised expression.
function Gen:any_operand(depth)
  local code = self:any(depth)
  if string.find(code, "^[%w_%.]+$") then return code end
  return "(" .. code .. ")"
end

function Gen:any(depth)
  if depth <= 0 or chance(0.15) then
    local r = rand(1, 6)
    if r == 1 then return "nil", true end
    if r == 2 then
      local var = self:pick_var("x")
      if var then return self:use(var), false end
      return "nil", true
    end
    if r == 3 then return self:number_leaf() end
    if r == 4 then return self:string_leaf() end
    if r == 5 then
      local t = self:pick_var("t")
      if t then return self:use(t) .. pick({ ".c", ".missing" }), false end
    end
    return pick({ "true", "false" }), true
  end
  local d = depth - 1
  local r = rand(1, 10)
  if r <= 2 then
    local a, ca = self:any(d)
    local b, cb = self:any(d)
    return "(" .. a .. " and " .. b .. ")", ca and cb
  elseif r <= 4 then
    local a, ca = self:any(d)
    local b, cb = self:any(d)
    return "(" .. a .. " or " .. b .. ")", ca and cb
  elseif r == 5 then
    return "not " .. self:any_operand(d), false
  elseif r == 6 then
    local a, ca = self:any(d)
    local b, cb = self:any(d)
    local c, cc = self:any(d)
    return "(" .. a .. " and " .. b .. " or " .. c .. ")", ca and cb and cc
  elseif r == 7 then
    return self:number(d)
  elseif r == 8 then
    return self:string(d)
  elseif r == 9 then
    return self:boolean(d)
  end
  local f = self:pick_var("f")
  if f and f.ret == "x" then return self:call(f, d), false end
  return self:any(d)
end

function Gen:typed(kind, depth)
  if kind == "n" then return (self:number(depth)) end
  if kind == "s" then return (self:string(depth)) end
  if kind == "b" then return (self:boolean(depth)) end
  return (self:any(depth))
end

function Gen:call(f, depth)
  local args = {}
  for i = 1, table.getn(f.params) do args[i] = self:typed(f.params[i], depth) end
  return self:use(f) .. "(" .. table.concat(args, ", ") .. ")"
end

-- A call of a vararg function: its count and joined text.
function Gen:vcall(v, depth)
  local args = { (self:string(depth)) }
  for i = 1, rand(0, 4) do args[i + 1] = self:any(depth) end
  return self:use(v) .. "(" .. table.concat(args, ", ") .. ")"
end

-- ---- statements ----

local KINDS = { "n", "s", "b", "x" }

function Gen:in_function() return table.getn(self.funcs) > 0 end

-- Keeps strings built in loops and functions from growing without bound.
function Gen:bounded(kind, code)
  if kind == "s" and (self.loop_depth > 0 or self:in_function()) then
    return "string.sub(" .. code .. ", 1, 40)"
  end
  return code
end

function Gen:print_stmt(depth)
  local items = {}
  for i = 1, rand(1, 4) do items[i] = self:typed(pick(KINDS), depth) end
  if chance(0.15) then
    local f = self:pick_var("f")
    if f then table.insert(items, self:call(f, depth)) end
  end
  self:emit("print(" .. table.concat(items, ", ") .. ")")
end

function Gen:local_stmt(depth)
  local kind = pick(KINDS)
  local name = self:name("v")
  local code = self:typed(kind, depth)
  self:emit("local " .. name .. " = " .. self:bounded(kind, code))
  self:declare(name, kind)
end

-- Several locals at once: fewer values than names (the rest are nil, where nil loads merge),
-- or a call whose extra results fill them.
function Gen:multi_local_stmt(depth)
  local names = {}
  for i = 1, rand(2, 4) do names[i] = self:name("m") end
  local values = {}
  for i = 1, rand(0, table.getn(names) - 1) do values[i] = self:any(depth) end
  local f = chance(0.4) and self:pick_var("f")
  if f then table.insert(values, self:call(f, depth)) end
  local text = "local " .. table.concat(names, ", ")
  if table.getn(values) > 0 then text = text .. " = " .. table.concat(values, ", ") end
  self:emit(text)
  for i = 1, table.getn(names) do self:declare(names[i], "x") end
  self:emit("print(" .. table.concat(names, ", ") .. ")")
end

function Gen:assign_stmt(depth)
  local kind = pick(KINDS)
  local var = self:pick_var(kind, true)
  if not var then return self:local_stmt(depth) end
  local other = chance(0.25) and self:pick_var(kind, true)
  if other and other ~= var then
    -- a multiple assignment, a swap now and then
    if chance(0.5) then
      self:emit(self:use(var) .. ", " .. self:use(other) .. " = " .. other.name .. ", " .. var.name)
    else
      self:emit(self:use(var) .. ", " .. self:use(other) .. " = " .. self:bounded(kind, self:typed(kind, depth)) ..
          ", " .. self:bounded(kind, self:typed(kind, depth)))
    end
    return
  end
  self:emit(self:use(var) .. " = " .. self:bounded(kind, self:typed(kind, depth)))
end

function Gen:field_stmt(depth)
  local r = rand(1, 4)
  local t = self:pick_var("t")
  if r == 1 and t then
    self:emit(self:use(t) .. ".a = " .. self:number(depth))
  elseif r == 2 and t then
    self:emit(self:use(t) .. pick({ ".c", '["c"]' }) .. " = " .. self:any(depth))
  elseif r == 3 and t then
    self:emit(self:use(t) .. ".b = " .. self:bounded("s", self:string(depth)))
  else
    local o = self:pick_var("o")
    if o then
      self:emit(self:use(o) .. ":add(" .. self:number(depth) .. ")")
    else
      self:print_stmt(depth)
    end
  end
end

function Gen:list_stmt(depth)
  local l = self:pick_var("l")
  if not l or self.frozen[l.name] then return self:print_stmt(depth) end
  local name = self:use(l)
  local r = rand(1, 4)
  if r == 1 then
    self:emit("if table.getn(" .. name .. ") < 12 then table.insert(" .. name .. ", " .. self:number(depth) .. ") end")
  elseif r == 2 then
    self:emit("if table.getn(" .. name .. ") > 0 then print(table.remove(" .. name .. ")) end")
  elseif r == 3 then
    self:emit("if table.getn(" .. name .. ") >= 2 then " .. name .. "[2] = " .. self:number(depth) .. " end")
  else
    self:emit("print(table.getn(" .. name .. "), table.concat(" .. name .. ", \" \"))")
  end
end

-- A table constructor with items of every kind, printed item by item.
function Gen:bag_stmt(depth)
  local name = self:name("bag")
  local items = {}
  local count = rand(1, 4)
  for i = 1, count do items[i] = self:any(depth) end
  local fields = {}
  for i = 1, rand(0, 2) do
    fields[i] = "k" .. i .. " = " .. self:any(depth)
    table.insert(items, fields[i])
  end
  if chance(0.3) then table.insert(items, "[" .. self:number(depth) .. " + 20] = " .. self:any(depth)) end
  self:emit("local " .. name .. " = {" .. table.concat(items, ", ") .. "}")
  local shown = {}
  for i = 1, count do shown[i] = name .. "[" .. i .. "]" end
  for i = 1, table.getn(fields) do table.insert(shown, name .. ".k" .. i) end
  self:emit("print(" .. table.concat(shown, ", ") .. ")")
end

function Gen:block(depth, count)
  self:open_scope()
  for _ = 1, count do self:statement(depth) end
  self:close_scope()
end

function Gen:if_stmt(depth)
  self:emit("if " .. self:any(depth) .. " then")
  self.indent = self.indent + 1
  self:block(depth - 1, rand(1, 3))
  self.indent = self.indent - 1
  for _ = 1, rand(0, 2) do
    self:emit("elseif " .. self:any(depth) .. " then")
    self.indent = self.indent + 1
    self:block(depth - 1, rand(1, 2))
    self.indent = self.indent - 1
  end
  if chance(0.5) then
    self:emit("else")
    self.indent = self.indent + 1
    self:block(depth - 1, rand(1, 2))
    self.indent = self.indent - 1
  end
  self:emit("end")
end

-- A loop body: statements, perhaps a conditional break.
function Gen:loop_body(depth)
  self.loop_depth = self.loop_depth + 1
  self.indent = self.indent + 1
  self:open_scope()
  for _ = 1, rand(1, 3) do self:statement(depth - 1) end
  if chance(0.4) then self:emit("if " .. self:any(2) .. " then break end") end
  self:close_scope()
  self.indent = self.indent - 1
  self.loop_depth = self.loop_depth - 1
end

function Gen:for_stmt(depth)
  local bounds = pick({ "1, 3", "3, 1, -1", "0, 2, 0.5", "2, 4", "1, 0", "-1, 1", "5, 1, -2" })
  local i = self:name("i")
  self:emit("for " .. i .. " = " .. bounds .. " do")
  self:open_scope()
  self:declare(i, "n", { readonly = true })
  self:loop_body(depth)
  self:close_scope()
  self:emit("end")
end

function Gen:while_stmt(depth)
  local w = self:name("w")
  self:emit("local " .. w .. " = 0")
  self:declare(w, "n", { readonly = true })
  self:emit("while " .. w .. " < " .. rand(1, 4) .. " and " .. self:any(2) .. " do")
  self:emit("  " .. w .. " = " .. w .. " + 1")
  self:loop_body(depth)
  self:emit("end")
  self:emit("print(" .. quote(w) .. ", " .. w .. ")")
end

function Gen:repeat_stmt(depth)
  local r = self:name("r")
  self:emit("local " .. r .. " = 0")
  self:declare(r, "n", { readonly = true })
  self:emit("repeat")
  self:emit("  " .. r .. " = " .. r .. " + 1")
  self:loop_body(depth)
  -- the test sees only what is declared outside the body
  self:emit("until " .. r .. " >= " .. rand(1, 4) .. " or " .. self:any(2))
  self:emit("print(" .. quote(r) .. ", " .. r .. ")")
end

function Gen:ipairs_stmt(depth)
  local l = self:pick_var("l")
  if not l then return self:for_stmt(depth) end
  local k, v = self:name("k"), self:name("e")
  self:emit("for " .. k .. ", " .. v .. " in ipairs(" .. self:use(l) .. ") do")
  local was = self.frozen[l.name]
  self.frozen[l.name] = true
  self:open_scope()
  self:declare(k, "n", { readonly = true })
  self:declare(v, "n", { readonly = true })
  self:loop_body(depth)
  self:close_scope()
  self.frozen[l.name] = was
  self:emit("end")
end

-- Closures made in a loop, each over its own body local, called after the loop.
function Gen:closures_stmt(depth)
  local fs = self:name("fs")
  local j = self:name("j")
  self:emit("local " .. fs .. " = {}")
  local loop = rand(1, 2)
  if loop == 1 then
    local i = self:name("i")
    self:emit("for " .. i .. " = 1, 3 do")
    self:emit("  local " .. j .. " = " .. i .. " * 10 + " .. (self:number(1)))
    self:emit("  " .. fs .. "[" .. i .. "] = function(d) " .. j .. " = " .. j .. " + d return " .. j .. " end")
    self:emit("end")
  else
    local w = self:name("w")
    self:emit("local " .. w .. " = 0")
    self:emit("while " .. w .. " < 3 do")
    self:emit("  " .. w .. " = " .. w .. " + 1")
    self:emit("  local " .. j .. " = " .. w .. " .. " .. (self:string(1)))
    self:emit("  " .. fs .. "[" .. w .. "] = function(d) " .. j .. " = " .. j .. " .. d return " .. j .. " end")
    self:emit("end")
  end
  self:emit("print(" .. fs .. "[1](1), " .. fs .. "[2](2), " .. fs .. "[1](3), " .. fs .. "[3](4))")
end

function Gen:record_stmt(depth)
  local name = self:name("t")
  self:emit("local " .. name .. " = {a = " .. self:number(depth) .. ", b = " .. self:string(depth) ..
      ", c = " .. self:any(depth) .. "}")
  self:declare(name, "t")
end

function Gen:list_decl_stmt(depth)
  local name = self:name("l")
  local items = {}
  for i = 1, rand(0, 5) do items[i] = self:number(depth) end
  self:emit("local " .. name .. " = {" .. table.concat(items, ", ") .. "}")
  self:declare(name, "l")
end

function Gen:counter_stmt(depth)
  local name = self:name("c")
  self:emit("local " .. name .. " = (function(start)")
  self:emit("  local count = start")
  self:emit("  return function(d) count = count + d return count end")
  self:emit("end)(" .. self:number(depth) .. ")")
  self:declare(name, "c")
end

function Gen:object_stmt(depth)
  local name = self:name("o")
  self:emit("local " .. name .. " = {v = " .. self:number(depth) .. ", s = " .. self:string(depth) .. "}")
  self:emit("function " .. name .. ":add(d) self.v = self.v + d return self end")
  self:emit("function " .. name .. ":get() return self.v end")
  self:emit("function " .. name .. ":tag(p) return string.sub(self.s .. p, 1, 40) end")
  self:declare(name, "o")
end

function Gen:vararg_stmt()
  local name = self:name("va")
  self:emit("local function " .. name .. "(first, ...)")
  self:emit("  local text = first")
  self:emit("  for i = 1, arg.n do text = text .. \",\" .. tostring(arg[i]) end")
  self:emit("  return arg.n, string.sub(text, 1, 40)")
  self:emit("end")
  self:declare(name, "v")
end

local DEFAULTS = { n = "0", s = '""', b = "false", x = "nil" }

function Gen:function_stmt(depth)
  local name = self:name("f")
  local params, kinds = {}, {}
  for i = 1, rand(0, 3) do
    kinds[i] = pick(KINDS)
    params[i] = self:name("p")
  end
  local ret = pick(KINDS)
  local recursive = chance(0.2)
  self:emit("local function " .. name .. "(" .. table.concat(params, ", ") .. ")")
  local f = { params = kinds, ret = ret }
  -- the function sees itself only when it recurses on a bounded count
  if recursive then
    f.params = { "n" }
    params = { self:name("p") }
    kinds = { "n" }
    self.lines[table.getn(self.lines)] = string.rep("  ", self.indent) .. "local function " .. name .. "(" ..
        params[1] .. ")"
  end
  self.indent = self.indent + 1
  self:emit("fuel = fuel - 1 if fuel < 0 then return " .. DEFAULTS[ret] .. " end")
  local outer_loops = self.loop_depth
  self.loop_depth = 0
  table.insert(self.funcs, { upvals = { fuel = true }, count = 1, depth = table.getn(self.scopes) })
  self:open_scope()
  for i = 1, table.getn(params) do self:declare(params[i], kinds[i]) end
  if recursive then
    self:emit("if " .. params[1] .. " <= 0 then return " .. self:bounded(ret, self:typed(ret, 1)) .. " end")
  end
  for _ = 1, rand(0, 3) do self:statement(depth - 1) end
  local result = self:bounded(ret, self:typed(ret, depth))
  if recursive then
    if ret == "n" then
      result = "(" .. result .. ") + " .. name .. "(" .. params[1] .. " - 1)"
    elseif ret == "s" then
      result = "string.sub(" .. name .. "(" .. params[1] .. " - 1) .. " .. result .. ", 1, 40)"
    else
      result = name .. "(" .. params[1] .. " - 1) or " .. result
    end
  end
  if chance(0.25) then result = result .. ", " .. self:any(1) end
  self:emit("return " .. result)
  self:close_scope()
  table.remove(self.funcs)
  self.loop_depth = outer_loops
  self.indent = self.indent - 1
  self:emit("end")
  self:declare(name, "f", f)
  if recursive then
    self:emit("print(" .. name .. "(" .. rand(0, 4) .. "))")
  end
end

function Gen:global_stmt(depth)
  local kind = pick(KINDS)
  local name = self:name("G")
  self:emit(name .. " = " .. self:bounded(kind, self:typed(kind, depth)))
  -- globals are visible from here on in every function and need no upvalue
  local var = { global = true }
  self:declare(name, kind, var)
end

function Gen:statement(depth)
  if depth <= 0 then
    local r = rand(1, 3)
    if r == 1 then return self:print_stmt(2) end
    if r == 2 then return self:assign_stmt(2) end
    return self:local_stmt(2)
  end
  local r = rand(1, 26)
  local d = math.min(depth + 1, 3)
  if r <= 4 then return self:print_stmt(d) end
  if r <= 5 then return self:local_stmt(d) end
  if r <= 6 then return self:multi_local_stmt(d) end
  if r <= 8 then return self:assign_stmt(d) end
  if r <= 9 then return self:field_stmt(d) end
  if r <= 10 then return self:list_stmt(d) end
  if r <= 11 then return self:bag_stmt(d) end
  if r <= 13 then return self:if_stmt(depth) end
  -- loops nest at most twice, once inside functions, so that programs stay quick
  local loops_left = self.loop_depth < (self:in_function() and 1 or 2)
  if r <= 14 and loops_left then return self:for_stmt(depth) end
  if r <= 15 and loops_left then return self:while_stmt(depth) end
  if r <= 16 and loops_left then return self:repeat_stmt(depth) end
  if r <= 17 and loops_left then return self:ipairs_stmt(depth) end
  if r <= 18 and self.loop_depth == 0 then return self:closures_stmt(depth) end
  if r <= 19 then return self:record_stmt(2) end
  if r <= 20 then return self:list_decl_stmt(2) end
  if r <= 21 and not self:in_function() then return self:counter_stmt(2) end
  if r <= 22 and not self:in_function() then return self:object_stmt(2) end
  if r <= 23 and not self:in_function() then return self:vararg_stmt() end
  if r <= 25 and table.getn(self.funcs) < 2 and self.loop_depth == 0 then return self:function_stmt(depth) end
  if r <= 26 and not self:in_function() and self.loop_depth == 0 then return self:global_stmt(d) end
  return self:print_stmt(d)
end

local function generate(seed)
  seed_rng(seed)
  local g = new_generator()
  g:emit("-- generated by difftest.lua, seed " .. seed)
  g:emit("local fuel = 400")
  g:emit("function second(a, b) return b end")
  g:emit("local function main()")
  g.indent = 1
  g:open_scope()
  g:emit("local n0, s0, b0, x0 = 3, \"k\", false, nil")
  g:declare("n0", "n")
  g:declare("s0", "s")
  g:declare("b0", "b")
  g:declare("x0", "x")
  g:emit("local t0 = {a = 1, b = \"q\", c = true}")
  g:declare("t0", "t")
  local count = rand(12, 30)
  for _ = 1, count do
    -- top-level locals stay within the upvalue budget of the functions below
    g:statement(rand(1, 3))
  end
  local shown = {}
  local last = g.scopes[table.getn(g.scopes)]
  for i = 1, table.getn(last) do
    local kind = last[i].kind
    if kind == "n" or kind == "s" or kind == "b" or kind == "x" then table.insert(shown, last[i].name) end
  end
  for i = 1, table.getn(shown), 8 do
    local part = {}
    for j = i, math.min(i + 7, table.getn(shown)) do table.insert(part, shown[j]) end
    g:emit("print(" .. table.concat(part, ", ") .. ")")
  end
  g.indent = 0
  g:emit("end")
  -- messages differ between the two on purpose; only success is compared
  g:emit("local ok = pcall(main)")
  g:emit("print(ok and \"done\" or \"failed\", fuel >= 0)")
  return table.concat(g.lines, "\n") .. "\n"
end

-- ---- driver ----

local function read_all(command)
  local pipe = io.popen(command .. " 2>&1")
  local text = pipe:read("*a")
  pipe:close()
  return text
end

local function write_file(path, text)
  local file = assert(io.open(path, "wb"))
  file:write(text)
  file:close()
end

local function shell_quote(s)
  return "'" .. string.gsub(s, "'", "'\\''") .. "'"
end

local function usage()
  io.stderr:write("usage: lua5.1 difftest.lua --mg PATH [--ref lua5.1] (--seeds FIRST-LAST | --time SECONDS)\n" ..
      "                   [--keep DIR] [--work DIR]\n" ..
      "       lua5.1 difftest.lua --show SEED\n")
  os.exit(2)
end

local options = { ref = "lua5.1" }
do
  local i = 1
  while arg[i] do
    local key = string.match(arg[i], "^%-%-(.+)$")
    if not key or not arg[i + 1] then usage() end
    options[key] = arg[i + 1]
    i = i + 2
  end
end

if options.show then
  io.write(generate(tonumber(options.show)))
  os.exit(0)
end
if not options.mg or not (options.seeds or options.time) then usage() end

local work = options.work or "."
local keep = options.keep or work
os.execute("mkdir -p " .. shell_quote(work) .. " " .. shell_quote(keep))

local function run(command, path)
  -- a runaway program is stopped; its output so far still counts
  return read_all("timeout 30 " .. shell_quote(command) .. " " .. shell_quote(path))
end

local ran, differed, failed = 0, 0, 0

local function try(seed)
  local program = generate(seed)
  local path = work .. "/difftest-" .. seed .. ".lua"
  write_file(path, program)
  local ours = run(options.mg, path)
  local reference = run(options.ref, path)
  ran = ran + 1
  if not string.find(reference, "done\ttrue\n$") then failed = failed + 1 end
  if ours ~= reference then
    differed = differed + 1
    local base = keep .. "/diff-" .. seed
    write_file(base .. ".lua", program)
    write_file(base .. ".mg.out", ours)
    write_file(base .. ".ref.out", reference)
    io.write("seed " .. seed .. ": outputs differ, kept as " .. base .. ".lua\n")
  end
  os.remove(path)
end

if options.seeds then
  local first, last = string.match(options.seeds, "^(%d+)%-(%d+)$")
  if not first then usage() end
  for seed = tonumber(first), tonumber(last) do try(seed) end
else
  local budget = tonumber(options.time) or usage()
  local started = os.time()
  local seed = math.mod(started * 7919, 2000000000) + 1000000
  while os.difftime(os.time(), started) < budget do
    try(seed)
    seed = seed + 1
  end
end

io.write(string.format("%d programs, %d differed, %d did not finish under the reference\n", ran, differed, failed))
os.exit(differed == 0 and 0 or 1)
