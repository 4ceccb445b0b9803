# n-body: five bodies in seven lists of five numbers, 200000 steps of 0.01.
import math
def energy(x, y, z, vx, vy, vz, m):
    e = 0.0
    i = 0
    while i < 5:
        e = e + 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i])
        j = i + 1
        while j < 5:
            dx = x[i] - x[j]
            dy = y[i] - y[j]
            dz = z[i] - z[j]
            e = e - m[i] * m[j] / math.sqrt(dx * dx + dy * dy + dz * dz)
            j = j + 1
        i = i + 1
    return e
def simulate(steps):
    pi = 3.141592653589793
    solar = 4 * pi * pi
    days = 365.24
    x = [0, 4.84143144246472090, 8.34336671824457987, 12.8943695621391310, 15.3796971148509165]
    y = [0, -1.16032004402742839, 4.12479856412430479, -15.1111514016986312, -25.9193146099879641]
    z = [0, -0.103622044471123109, -0.403523417114321381, -0.223307578892655734, 0.179258772950371181]
    vx = [0 * days, 0.00166007664274403694 * days, -0.00276742510726862411 * days, 0.00296460137564761618 * days, 0.00268067772490389322 * days]
    vy = [0 * days, 0.00769901118419740425 * days, 0.00499852801234917238 * days, 0.00237847173959480950 * days, 0.00162824170038242295 * days]
    vz = [0 * days, -0.0000690460016972063023 * days, 0.0000230417297573763929 * days, -0.0000296589568540237556 * days, -0.0000951592254519715870 * days]
    m = [1 * solar, 0.000954791938424326609 * solar, 0.000285885980666130812 * solar, 0.0000436624404335156298 * solar, 0.0000515138902046611451 * solar]
    px = py = pz = 0.0
    i = 0
    while i < 5:
        px = px + vx[i] * m[i]
        py = py + vy[i] * m[i]
        pz = pz + vz[i] * m[i]
        i = i + 1
    vx[0] = 0 - px / solar
    vy[0] = 0 - py / solar
    vz[0] = 0 - pz / solar
    print(math.floor(energy(x, y, z, vx, vy, vz, m) * 1000000000))
    dt = 0.01
    step = 0
    while step < steps:
        i = 0
        while i < 5:
            j = i + 1
            while j < 5:
                dx = x[i] - x[j]
                dy = y[i] - y[j]
                dz = z[i] - z[j]
                d2 = dx * dx + dy * dy + dz * dz
                mag = dt / (d2 * math.sqrt(d2))
                mi = m[i] * mag
                mj = m[j] * mag
                vx[i] = vx[i] - dx * mj
                vy[i] = vy[i] - dy * mj
                vz[i] = vz[i] - dz * mj
                vx[j] = vx[j] + dx * mi
                vy[j] = vy[j] + dy * mi
                vz[j] = vz[j] + dz * mi
                j = j + 1
            i = i + 1
        i = 0
        while i < 5:
            x[i] = x[i] + dt * vx[i]
            y[i] = y[i] + dt * vy[i]
            z[i] = z[i] + dt * vz[i]
            i = i + 1
        step = step + 1
    print(math.floor(energy(x, y, z, vx, vy, vz, m) * 1000000000))
simulate(200000)
