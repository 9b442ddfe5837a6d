-- A string workload over 1000 letters: counts of each letter, the place of
-- the n-th "b", and a byte-by-byte search for a 6-letter piece of the text.
local byte = string.byte

-- Offset of the n-th c (n >= 1), or 999 when there are fewer.
local function nth(s, c, n)
  local p = 0
  for _ = 1, n do
    local q = string.find(s, c, p + 1, true)
    if not q then return #s - 1 end
    p = q
  end
  return p - 1
end

local function strings(rounds)
  local x = 1
  local t = {}
  for i = 1, 1000 do
    x = (x * 13 + 7) % 2039
    t[i] = string.char(97 + x % 4)
  end
  local s = table.concat(t)
  local sum = 0
  for r = 0, rounds - 1 do
    for c = 97, 100 do
      local _, n = string.gsub(s, string.char(c), "")
      sum = (sum + n * (c - 96)) % 10007
    end
    sum = (sum + nth(s, "b", r % 50 + 1)) % 10007
    local p = r * 7 % 994
    local hits = 0
    for i = 0, 994 do
      local m = 0
      while m < 6 do
        if byte(s, i + m + 1) ~= byte(s, p + m + 1) then break end
        m = m + 1
      end
      if m == 6 then hits = hits + 1 end
    end
    sum = (sum + hits * 100) % 10007
  end
  return sum
end

print(strings(1000))
