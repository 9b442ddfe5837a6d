-- Nested counting loops with arithmetic on an array of 100 ints.
local function loops(rounds)
  local a = {}
  for j = 0, 99 do a[j] = 0 end
  for r = 0, rounds - 1 do
    for i = 0, 99 do
      for j = 0, 99 do a[j] = (a[j] + i * j + r) % 1009 end
    end
  end
  local sum = 0
  for j = 0, 99 do sum = (sum * 3 + a[j]) % 10007 end
  return sum
end

print(loops(300))
