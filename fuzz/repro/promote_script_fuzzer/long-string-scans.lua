local s = string.rep("x", 1024 * 1024)
local n = 0
for i = 1, 100000000 do
  if s:find("y", 1, true) then n = n + 1 end
end
return tostring(n)
====
{"id": 1}