-- A structure edit names only what it changes: a day, exercise or set sent without a field keeps its stored value,
-- so a device that saves an edit late undoes no other device's change to the fields and rows it did not touch. A row
-- that is no longer stored (removed meanwhile) comes back only when it is sent whole.
create or replace function public.update_routine_with_days(p_routine_id uuid, p_patch jsonb, p_days jsonb) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.require_user();
  r public.routines;
  day jsonb;
  ex jsonb;
  st jsonb;
  kd public.routine_days;
  ke public.exercises;
  ks public.exercise_sets;
  set_no integer;
begin
  select * into r from public.routines where id = p_routine_id for update;
  if not found then
    raise exception using errcode = 'P0002', message = 'ROUTINE_NOT_FOUND';
  end if;
  if not (app_private.is_gym_admin(r.gym_id) or (r.trainer_id = uid and app_private.has_gym_role(r.gym_id,
          array['owner', 'admin', 'practitioner', 'trainer']))) then
    raise exception using errcode = '42501', message = 'NOT_ALLOWED';
  end if;
  if p_patch is not null and jsonb_typeof(p_patch) = 'object' then
    update public.routines set
      name = case when p_patch ? 'name' then p_patch ->> 'name' else name end,
      client_id = case when p_patch ? 'clientId' then (p_patch ->> 'clientId')::uuid else client_id end,
      is_template = case when p_patch ? 'isTemplate' then (p_patch ->> 'isTemplate')::boolean else is_template end,
      created_as_gym_admin = case when p_patch ? 'createdAsGymAdmin' then (p_patch ->> 'createdAsGymAdmin')::boolean
                                  else created_as_gym_admin end,
      trainer_id = case when p_patch ? 'trainerId' then (p_patch ->> 'trainerId')::uuid else trainer_id end,
      updated_at = now()
    where id = p_routine_id;
  end if;
  if p_days is null or jsonb_typeof(p_days) = 'null' then
    return;
  end if;
  if jsonb_typeof(p_days) <> 'array' then
    raise exception using errcode = '22023', message = 'p_days must be a list';
  end if;

  create temporary table kept_days on commit drop as
    select d.* from public.routine_days d where d.routine_id = p_routine_id;
  create temporary table kept_exercises on commit drop as
    select e.* from public.exercises e join public.routine_days d on d.id = e.routine_day_id
    where d.routine_id = p_routine_id;
  create temporary table kept_sets on commit drop as
    select s.* from public.exercise_sets s
    join public.exercises e on e.id = s.exercise_id
    join public.routine_days d on d.id = e.routine_day_id
    where d.routine_id = p_routine_id;
  delete from public.routine_days where routine_id = p_routine_id;

  for day in select value from jsonb_array_elements(p_days) loop
    select * into kd from kept_days where id = (day ->> 'id')::uuid;
    continue when not found and not day ? 'dayName';
    insert into public.routine_days (id, routine_id, day_name, weekday, "order")
    values ((day ->> 'id')::uuid, p_routine_id,
            case when day ? 'dayName' then day ->> 'dayName' else kd.day_name end,
            case when day ? 'weekday' then (day ->> 'weekday')::integer else kd.weekday end,
            (day ->> 'order')::integer);
    for ex in select value from jsonb_array_elements(coalesce(day -> 'exercises', '[]'::jsonb)) loop
      select * into ke from kept_exercises where id = (ex ->> 'id')::uuid;
      continue when not found and not (ex ? 'name' and ex ? 'sets' and ex ? 'reps');
      insert into public.exercises (id, routine_day_id, name, youtube_url, sets, reps, weight, rest_seconds, target_rpe,
                                    notes, "order")
      values ((ex ->> 'id')::uuid, (day ->> 'id')::uuid,
              case when ex ? 'name' then ex ->> 'name' else ke.name end,
              case when ex ? 'youtubeUrl' then ex ->> 'youtubeUrl' else ke.youtube_url end,
              case when ex ? 'sets' then (ex ->> 'sets')::integer else ke.sets end,
              case when ex ? 'reps' then ex ->> 'reps' else ke.reps end,
              case when ex ? 'weight' then ex ->> 'weight' else ke.weight end,
              case when ex ? 'restSeconds' then (ex ->> 'restSeconds')::integer else ke.rest_seconds end,
              case when ex ? 'targetRpe' then (ex ->> 'targetRpe')::integer else ke.target_rpe end,
              case when ex ? 'notes' then ex ->> 'notes' else ke.notes end,
              (ex ->> 'order')::integer);
      if ex ? 'exerciseSets' and jsonb_typeof(ex -> 'exerciseSets') = 'array' then
        set_no := 0;
        for st in select value from jsonb_array_elements(ex -> 'exerciseSets') loop
          select * into ks from kept_sets where id = (st ->> 'id')::uuid;
          continue when not found and not (st ? 'reps' and st ? 'setType');
          set_no := set_no + 1;
          insert into public.exercise_sets (id, exercise_id, set_number, reps, target_reps, target_weight, target_rpe,
                                            rest_seconds, set_type, notes)
          values ((st ->> 'id')::uuid, (ex ->> 'id')::uuid, set_no,
                  case when st ? 'reps' then st ->> 'reps' else ks.reps end,
                  case when st ? 'reps' then app_private.parse_target_reps(st ->> 'reps') else ks.target_reps end,
                  case when st ? 'weight' then st ->> 'weight' else ks.target_weight end,
                  case when st ? 'targetRpe' then (st ->> 'targetRpe')::integer else ks.target_rpe end,
                  case when st ? 'restSeconds' then (st ->> 'restSeconds')::integer else ks.rest_seconds end,
                  case when st ? 'setType' then coalesce(st ->> 'setType', 'working') else coalesce(ks.set_type, 'working') end,
                  case when st ? 'notes' then st ->> 'notes' else ks.notes end);
        end loop;
      else
        insert into public.exercise_sets select * from kept_sets k where k.exercise_id = (ex ->> 'id')::uuid;
      end if;
    end loop;
  end loop;
  drop table kept_sets;
  drop table kept_exercises;
  drop table kept_days;
end
$$;
