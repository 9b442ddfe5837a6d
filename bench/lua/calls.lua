-- Many calls of small functions with two arguments: three calls a step.
local function add(a, b) return a + b end
local function mix(a, b) return (a * 3 + b) % 997 end
local function pick(a, b)
  if a < b then return b end
  return a
end

local function calls(rounds)
  local s = 0
  for r = 0, rounds - 1 do
    for i = 0, 999 do s = mix(s, add(pick(i % 100, 37), r)) end
  end
  return s
end

print(calls(500))
