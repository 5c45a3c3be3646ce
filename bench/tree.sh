# shellcheck shell=bash
# Sourced by the benchmarks that walk a tree: make_tree FOLDER fills FOLDER with the scan
# benchmark's tree, 50 folders of 100 folders holding 20 files apiece (100,000 files).
make_tree() {
    local tree=$1 top
    for top in $(seq -w 0 49); do
        mkdir -p "$tree/project_$top"/part_{00..99}
        (cd "$tree/project_$top" && touch part_{00..99}/note_{00..19}.txt)
    done
}

# make_share_tree FOLDER fills FOLDER with the share benchmarks' tree: 10 projects of 10 parts of
# 10 folders, each folder with 20 files (1,110 folders, 20,000 files).
make_share_tree() {
    local tree=$1 p q
    for p in $(seq -w 0 9); do
        for q in $(seq -w 0 9); do
            mkdir -p "$tree/project_$p/part_$q"/folder_{0..9}
            (cd "$tree/project_$p/part_$q" && touch folder_{0..9}/note_{00..19}.txt)
        done
    done
}

# make_narrow_share_tree FOLDER fills FOLDER with a tree whose top is narrow: five levels of two
# folders each, then 30 folders under each of the 32 at the bottom, each with 20 files (1,022
# folders, 19,200 files).
make_narrow_share_tree() {
    local tree=$1 leaf
    for leaf in "$tree"/{a,b}/{a,b}/{a,b}/{a,b}/{a,b}; do
        mkdir -p "$leaf"/folder_{00..29}
        (cd "$leaf" && touch folder_{00..29}/note_{00..19}.txt)
    done
}
