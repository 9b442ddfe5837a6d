-- The sieve of Eratosthenes over 8190 flags, a hundred times; prints
-- the primes found by all the passes together.
local function sieve(passes)
  local flags = {}
  local total = 0
  for _ = 1, passes do
    local count = 0
    for i = 0, 8190 do flags[i] = 1 end
    for i = 0, 8190 do
      if flags[i] == 1 then
        local prime = i + i + 3
        local k = i + prime
        while k <= 8190 do
          flags[k] = 0
          k = k + prime
        end
        count = count + 1
      end
    end
    total = total + count
  end
  return total
end

print(sieve(100))
