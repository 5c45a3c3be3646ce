# Sourced by the benchmarks that walk a tree: make_tree FOLDER fills FOLDER with the scan
# benchmark's tree, 50 folders of 100 folders holding 20 files apiece (100,000 files).
make_tree() {
    local tree=$1 top
    for top in $(seq -w 0 49); do
        mkdir -p "$tree/project_$top"/part_{00..99}
        (cd "$tree/project_$top" && touch part_{00..99}/note_{00..19}.txt)
    done
}
