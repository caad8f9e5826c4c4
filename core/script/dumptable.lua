-- Text pictures of tables for debugging; DumpTable hands the picture to DebugOut.

function _Internal_DumpEntry(key, value, indent)
  local pad = string.rep(" ", indent)
  local line = pad .. tostring(key) .. " -> "
  if type(value) == "table" then
    return line .. "{\n" .. _Internal_DumpTable(value, indent + 2) .. pad .. "}\n"
  end
  return line .. tostring(value) .. "\n"
end

-- Deep or cyclic tables stop at a depth of ten blanks.
function _Internal_DumpTable(t, indent)
  if indent > 10 then
    return string.rep(" ", indent) .. "...\n"
  end
  local picture = ""
  table.foreach(t, function(key, value)
    picture = picture .. _Internal_DumpEntry(key, value, indent)
  end)
  return picture
end

function DumpTable(t)
  DebugOut("Dump Table: \n" .. _Internal_DumpTable(t, 2))
  _accumulated_table_data = ""
end
